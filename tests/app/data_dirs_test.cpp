// Where the game finds its layouts and assets: the settings, then share/skins beside the
// executable, then the source tree for an executable of the build tree only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "data_dirs.h"

namespace skins::app {
namespace {

namespace fs = std::filesystem;

// Lays out a source tree, a build tree and two installs in a temporary folder, then runs
// find_data_dirs on each case and compares the paths or the error text. Executable folders look
// for data in ../share/skins, so opt/bin leads to opt/share/skins.
TEST(DataDirs, SettingsThenBesideTheExecutableThenTheBuildsSourceTree) {
    fs::path root = fs::temp_directory_path() / ("skins_data_dirs_" + std::to_string(getpid()));
    fs::remove_all(root);
    // No assets folder is made, yet cases expect assets paths, so those are derived without having
    // to exist.
    for (const char* d : {"src/layout/scenes", "build/app/skins", "build/stage/bin", "build/stage/share/skins/layout/scenes",
                          "opt/bin", "opt/share/skins/layout/scenes", "bare/bin"}) {
        fs::create_directories(root / d);
    }
    // The temporary folder may be reached through a symbolic link; resolving it first keeps the
    // text comparisons below valid.
    root = fs::canonical(root);
    auto at = [&](const char* p) { return (root / p).string(); };
    struct Case {
        const char* what;
        std::optional<std::string> layout, assets;
        std::string exe_dir;
        std::string want_layout, want_assets;  // empty: an error naming `told`
        std::vector<std::string> told = {};
        std::vector<std::string> not_told = {};
    };
    // Order matters in these cases: build/stage/bin lies inside the build tree but has its own
    // data, which wins over the source tree, while bare/bin lies outside it and its error must not
    // mention the source tree.
    const std::vector<Case> cases = {
        {"both settings are taken as they are", "/x/layout", "/y/assets", at("opt/bin"), "/x/layout", "/y/assets"},
        {"installed: beside bin/", {}, {}, at("opt/bin"), at("opt/share/skins/layout"), at("opt/share/skins/assets")},
        {"one setting, the other beside bin/", "/x/layout", {}, at("opt/bin"), "/x/layout", at("opt/share/skins/assets")},
        {"the build tree's executable: the source tree", {}, {}, at("build/app/skins"), at("src/layout"), at("src/assets")},
        {"installed inside the build tree: its own data first", {}, {}, at("build/stage/bin"),
         at("build/stage/share/skins/layout"), at("build/stage/share/skins/assets")},
        {"installed without its data: never the source tree", {}, {}, at("bare/bin"), "", "", {at("bare/share/skins")},
         {at("src")}},
        {"the build tree's executable without the source's data", {}, {}, at("build/app/skins"), "", "",
         {at("build/app/share/skins")}},
        {"no executable folder", {}, {}, "", "", "", {"nowhere"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wording of the case picks a source folder that does not exist, so rewording that
        // case would change what it tests.
        DataSearch s{c.layout, c.assets, c.exe_dir, at("build"),
                     std::string(c.what).find("without the source") != std::string::npos ? at("nosrc") : at("src")};
        auto found = find_data_dirs(s);
        if (c.want_layout.empty()) {
            ASSERT_FALSE(found);
            for (const auto& t : c.told) EXPECT_NE(found.error().find(t), std::string::npos) << found.error();
            for (const auto& t : c.not_told) EXPECT_EQ(found.error().find(t), std::string::npos) << found.error();
            // A failed search has no folders to compare.
            continue;
        }
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->layout, c.want_layout);
        EXPECT_EQ(found->assets, c.want_assets);
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace skins::app
