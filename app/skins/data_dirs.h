#pragma once
// Where the game's data (layouts, templates, the localization table, pictures and sounds) is
// found at run time. In this order:
//   1. SKINS_LAYOUT_DIR / SKINS_ASSETS_DIR, each taken as it is;
//   2. share/skins beside the executable's folder (../share/skins from bin/), as installed;
//   3. the source tree, but only for an executable inside the build tree (a developer's build),
//      so an installed copy never reads a source tree that happens to still exist.

#include <optional>
#include <string>

#include "platform/core/result.h"

namespace skins::app {

struct DataDirs {
    std::string layout;  // scenes/, templates/, localization.csv
    std::string assets;  // sounds/, images/
};

struct DataSearch {
    std::optional<std::string> layout_override;  // SKINS_LAYOUT_DIR
    std::optional<std::string> assets_override;  // SKINS_ASSETS_DIR
    std::string exe_dir;                         // folder of the running executable; empty: unknown
    std::string build_dir;                       // the build tree the executable came from
    std::string source_dir;                      // the source tree of that build
};

// The search for this process: the environment, /proc/self/exe and the build's folders.
DataSearch data_search();

// The folders to use, or an error that names every folder tried.
platform::Result<DataDirs> find_data_dirs(const DataSearch& search);

// The folder of the running executable; empty when it cannot be told.
std::string executable_dir();

}  // namespace skins::app
