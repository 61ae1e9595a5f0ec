/*
 * Gathers the places where the game's data may lie, then settles on one layout and one assets
 * folder. data_search reads the process state into a plain DataSearch; find_data_dirs works from
 * that struct and the disk alone, so a caller can fill one by hand. Failure comes back as a
 * Result.
 */
#include "data_dirs.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef SKINS_BUILD_DIR
#define SKINS_BUILD_DIR ""
#endif
#ifndef SKINS_SOURCE_DIR
#define SKINS_SOURCE_DIR ""
#endif

namespace skins::app {

namespace fs = std::filesystem;

namespace {

// A variable set to an empty string counts as unset, so the folder search still runs.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

fs::path canonical_or_same(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

bool inside(const fs::path& dir, const fs::path& root) {
    if (root.empty()) return false;
    fs::path rel = canonical_or_same(dir).lexically_relative(canonical_or_same(root));
    // Compares whole path components: for root /b, /b/app gives "app" and is inside, /b-old gives
    // "../b-old" and is not. The root itself gives "." and counts as inside.
    return !rel.empty() && *rel.begin() != "..";
}

// A data root holds layout/ (with its scenes/) and assets/, as the source tree and share/skins do.
bool holds_data(const fs::path& root) {
    std::error_code ec;
    return fs::is_directory(root / "layout" / "scenes", ec);
}

}  // namespace

std::string executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return exe.parent_path().string();
}

DataSearch data_search() {
    DataSearch s;
    s.layout_override = env("SKINS_LAYOUT_DIR");
    s.assets_override = env("SKINS_ASSETS_DIR");
    s.exe_dir = executable_dir();
    s.build_dir = SKINS_BUILD_DIR;
    s.source_dir = SKINS_SOURCE_DIR;
    return s;
}

platform::Result<DataDirs> find_data_dirs(const DataSearch& search) {
    DataDirs dirs;
    if (search.layout_override) dirs.layout = *search.layout_override;
    if (search.assets_override) dirs.assets = *search.assets_override;
    // Overrides are returned without checking that the folders exist.
    if (search.layout_override && search.assets_override) return dirs;

    std::vector<fs::path> tried;
    if (!search.exe_dir.empty()) tried.push_back(canonical_or_same(fs::path(search.exe_dir) / ".." / "share" / "skins"));
    if (!search.source_dir.empty() && !search.exe_dir.empty() && inside(search.exe_dir, search.build_dir)) {
        tried.push_back(search.source_dir);
    }
    for (const auto& root : tried) {
        // With a single override, the other folder still comes from a root that has layout/scenes,
        // even when only assets are wanted.
        if (!holds_data(root)) continue;
        if (!search.layout_override) dirs.layout = (root / "layout").string();
        if (!search.assets_override) dirs.assets = (root / "assets").string();
        return dirs;
    }
    std::string names;
    for (const auto& root : tried) names += (names.empty() ? "" : ", ") + root.string();
    // Both candidates need exe_dir, so the list is empty only without it.
    if (names.empty()) names = "nowhere (the executable's folder is unknown)";
    return platform::make_error("the game's data (layout/scenes/) is not in " + names +
                                "; set SKINS_LAYOUT_DIR and SKINS_ASSETS_DIR to its folders");
}

}  // namespace skins::app
