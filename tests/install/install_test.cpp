// The game as a player installs it: `cmake --install` into a temporary prefix outside the build
// tree, the installed game run from another folder, its desktop files checked by the desktop's
// own validators, and the Debian package built and inspected (not installed).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../app/pixels.h"
#include "platform/render/display.h"

namespace {

namespace fs = std::filesystem;
using skins::testing::pixel;
using skins::testing::Rgb;

struct Ran {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;  // standard output and error together
};

// Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so the
// word is closed, an escaped quote added and the word reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Ran run(const std::string& command) {
    Ran r;
    // The redirection is appended to the end, so in a "cd ... && program" chain it applies to the
    // program. Error messages then land in the same output as the rest.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) r.output.append(chunk, n);
    // Called only after the output was read to its end; a child with more output than the pipe
    // holds would otherwise block. This waits for the child and gives its wait status, from which
    // the exit code has to be unpacked.
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed check
// on its contents.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void expect_no_crash(const Ran& r) {
    // These are the words that AddressSanitizer and UndefinedBehaviorSanitizer print, so the check
    // has something to find only in a build that uses them.
    EXPECT_FALSE(contains(r.output, "AddressSanitizer") || contains(r.output, "runtime error:")) << r.output;
}

class InstalledGame : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on in an unsuitable
    // folder.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run in parallel out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("skins_install_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Links are resolved on both sides before the comparison. The relative path from the build
        // tree starts with ".." exactly when the folder lies outside it: from /src/build to /tmp/x
        // it is ../../tmp/x.
        dir = fs::canonical(dir);
        // Inside the build tree the game may read the source tree's data, which would hide a
        // missing installed file.
        ASSERT_TRUE(dir.lexically_relative(fs::canonical(SKINS_BUILD_TREE)).begin()->string() == "..")
            << "the temporary folder " << dir << " is inside the build tree";
        // Only the path is set; the folder appears when a test calls install().
        prefix = dir / "prefix";
    }
    void TearDown() override { fs::remove_all(dir); }

    void install() {
        Ran r = run(quote(CMAKE_EXE) + " --install " + quote(SKINS_BUILD_TREE) + " --prefix " + quote(prefix.string()));
        ASSERT_EQ(r.status, 0) << r.output;
    }

    fs::path dir;
    fs::path prefix;
};

TEST_F(InstalledGame, InstalledGameMovedElsewhereDrawsTheMainScreenFromItsOwnData) {
    install();
    // The prefix moves as a whole: the data is found from the executable, not from a built-in path.
    fs::path moved = dir / "moved";
    fs::rename(prefix, moved);
    // The game starts in an empty folder, so data that it found through the working directory
    // could not go unnoticed. The screenshot names are relative and therefore end up here.
    fs::create_directories(dir / "elsewhere");
    auto shoot = [&](const std::string& exe, const std::string& name) {
        // Each run gets its own data folder, so both games start as for a new player and each log
        // belongs to one run.
        std::string data = (dir / ("data_" + name)).string();
        return run("cd " + quote((dir / "elsewhere").string()) + " && " + quote(exe) +
                   " --demo --headless --screenshot " + name + ".png --after 3 --data-dir " + quote(data));
    };
    Ran installed = shoot((moved / "bin" / "skins").string(), "installed");
    ASSERT_EQ(installed.status, 0) << installed.output;
    // The log says where the layouts came from.
    std::string log = read_text(dir / "data_installed" / "log.txt");
    EXPECT_TRUE(contains(log, "layouts from " + (moved / "share" / "skins" / "layout").string())) << log;
    // The installed game must not have touched the source tree, even though that tree exists on
    // the machine running the test.
    EXPECT_FALSE(contains(log, SKINS_SOURCE_TREE)) << log;

    // The same screen as the build tree's game draws for a new player.
    Ran built = shoot(SKINS_EXE, "built");
    ASSERT_EQ(built.status, 0) << built.output;
    auto a = platform::render::read_png((dir / "elsewhere" / "installed.png").string());
    auto b = platform::render::read_png((dir / "elsewhere" / "built.png").string());
    // Both pictures must have loaded before they are dereferenced below.
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, 1920);
    ASSERT_EQ(a->height, 1080);
    ASSERT_EQ(b->width, a->width);
    ASSERT_EQ(b->height, a->height);
    int differing = 0, drawn = 0;
    // The bottom right pixel stands for the background; samples that differ from it count as
    // drawn.
    Rgb corner = pixel(*a, 1919, 1079);
    // Every fourth pixel in both directions is enough: 480 x 270 = 129600 samples of a 1920 x 1080
    // picture.
    for (int y = 0; y < a->height; y += 4)
        for (int x = 0; x < a->width; x += 4) {
            Rgb p = pixel(*a, x, y), q = pixel(*b, x, y);
            // The three channel differences are added up, and a sum of up to 30 passes as the same
            // colour.
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30) ++differing;
            if (std::abs(p.r - corner.r) + std::abs(p.g - corner.g) + std::abs(p.b - corner.b) > 30) ++drawn;
        }
    // More than a twentieth of the samples, 6480, must differ from the corner. Without this, two
    // blank screens would pass as equal.
    EXPECT_GT(drawn, 480 * 270 / 20) << "the installed game's screen is nearly blank";
    // Fewer than one sample in a hundred, 1296, may differ between the two games.
    EXPECT_LT(differing, 480 * 270 / 100) << "the installed game's screen differs from the built one's";
}

TEST_F(InstalledGame, InstalledGameWithoutItsDataSaysWhereItLookedAndNeverUsesTheSourceTree) {
    install();
    // Only the data goes; the executable stays and has to notice the loss itself.
    fs::remove_all(prefix / "share" / "skins");
    fs::create_directories(dir / "elsewhere");
    Ran r = run("cd " + quote((dir / "elsewhere").string()) + " && " + quote((prefix / "bin" / "skins").string()) +
                " --demo --headless --screenshot shot.png --data-dir " + quote((dir / "data").string()));
    // Exactly 1 means that the game ended by itself with an error; a crash would give another
    // status.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(contains(r.output, (prefix / "share" / "skins").string())) << r.output;
    // The message also has to name the environment variable with which a player can point to a
    // layout folder.
    EXPECT_TRUE(contains(r.output, "SKINS_LAYOUT_DIR")) << r.output;
    EXPECT_FALSE(contains(r.output, SKINS_SOURCE_TREE)) << r.output;
    // No picture may be left behind that looks like a successful run.
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "shot.png"));
    expect_no_crash(r);
}

TEST_F(InstalledGame, DamagedOrMissingLayoutEndsWithTheFileAndTheProblem) {
    struct Case {
        const char* what;
        const char* file;      // under the layout copy; nullptr: no change to a file
        const char* contents;  // nullptr: the file is removed
        // Each of these parts must appear in the output: the file or folder concerned and what is
        // wrong with it.
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"a cut-off scene", "scenes/Categories.json", R"({"scene": "Categories", "build_index": 0, "objects": [)",
         {"scenes/Categories.json", "not valid JSON"}},
        {"a misspelt field", "scenes/Categories.json",
         R"({"scene": "Categories", "build_index": 0, "objects": [{"name": "Shell", "colour": 1}]})",
         {"scenes/Categories.json", "colour"}},
        {"no menu scene", "scenes/Categories.json", nullptr, {"scenes/Categories.json", "missing"}},
        {"no quiz scene", "scenes/Game.json", nullptr, {"scenes/Game.json", "missing"}},
        {"no layout folder at all", nullptr, nullptr, {"nowhere", "not a layout folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path layout = dir / "layout";
        // Every case starts from a fresh copy, so the damage of one case cannot cause the error
        // expected of the next.
        fs::remove_all(layout);
        if (c.file != nullptr) {
            fs::copy(fs::path(SKINS_SOURCE_TREE) / "layout", layout, fs::copy_options::recursive);
            if (c.contents == nullptr) {
                fs::remove(layout / c.file);
            } else {
                // The temporary stream is closed at the end of this statement, so the new contents
                // are on disk before the game starts.
                std::ofstream(layout / c.file, std::ios::binary | std::ios::trunc) << c.contents;
            }
        } else {
            // This folder is never created.
            layout = dir / "nowhere";
        }
        // The assignment before the command sets the variable for this one run. The build tree's
        // game is used, so this test needs no install().
        Ran r = run("SKINS_LAYOUT_DIR=" + quote(layout.string()) + " " + quote(SKINS_EXE) +
                    " --demo --headless --screenshot " + quote((dir / "shot.png").string()) + " --data-dir " +
                    quote((dir / "data").string()));
        EXPECT_EQ(r.status, 1) << r.output;
        for (const auto& part : c.told) EXPECT_TRUE(contains(r.output, part)) << part << " not in: " << r.output;
        expect_no_crash(r);
    }
}

TEST_F(InstalledGame, DesktopEntryMetainfoAndIconsPassTheDesktopsChecks) {
    install();
    fs::path entry = prefix / "share" / "applications" / (std::string(SKINS_APP_ID) + ".desktop");
    Ran desktop = run("desktop-file-validate " + quote(entry.string()));
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    // The validator can print warnings and hints and still exit with 0, so the output has to be
    // empty as well.
    EXPECT_EQ(desktop.output, "") << "warnings or hints from desktop-file-validate";
    fs::path metainfo = prefix / "share" / "metainfo" / (std::string(SKINS_APP_ID) + ".metainfo.xml");
    // Without network access the result does not depend on whether the links in the file can be
    // reached.
    Ran appstream = run("appstreamcli validate --no-net " + quote(metainfo.string()));
    EXPECT_EQ(appstream.status, 0) << appstream.output;
    std::string meta = read_text(metainfo);
    EXPECT_TRUE(contains(meta, "<release version=\"" SKINS_VERSION "\"")) << meta;

    // The entry starts the installed executable, shows the installed icon and matches the window.
    std::string text = read_text(entry);
    // The line break at the end pins the whole value: "Exec=skins" followed by an argument would
    // not match. The Russian name is only checked for being there. The macros must be string
    // literals, since they are joined to their neighbours at compile time.
    for (std::string line : {"Exec=skins\n", "Icon=" SKINS_APP_ID "\n", "StartupWMClass=" SKINS_WINDOW_CLASS "\n",
                             "Categories=Game;\n", "Name=Skins\n", "Name[ru]="}) {
        EXPECT_TRUE(contains(text, line)) << line;
    }
    EXPECT_TRUE(fs::exists(prefix / "bin" / "skins"));
    fs::path icons = prefix / "share" / "icons" / "hicolor";
    for (int size : {64, 128, 256, 512}) {
        std::string side = std::to_string(size);
        // Icon themes keep each size in a folder named after it, such as 64x64/apps, and the
        // picture inside must really have that size.
        auto png = platform::render::read_png((icons / (side + "x" + side) / "apps" / (SKINS_APP_ID ".png")).string());
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(png->width, size);
        EXPECT_EQ(png->height, size);
    }
    std::string svg = read_text(icons / "scalable" / "apps" / (SKINS_APP_ID ".svg"));
    EXPECT_TRUE(contains(svg, "<svg ") && contains(svg, "</svg>")) << svg;
}

TEST_F(InstalledGame, ManualPagesCarryEveryOptionOfTheHelpAndTheVersion) {
    install();
    // The section decides both the folder and the suffix: the game's page is man6/skins.6, the
    // server's is man1/skins-server.1.
    for (auto [program, section] : {std::pair<std::string, std::string>{"skins", "6"}, {"skins-server", "1"}}) {
        SCOPED_TRACE(program);
        std::string exe = quote((prefix / "bin" / program).string());
        Ran help = run(exe + " --help");
        ASSERT_EQ(help.status, 0) << help.output;
        std::string page = read_text(prefix / "share" / "man" / ("man" + section) / (program + "." + section));
        ASSERT_FALSE(page.empty());
        EXPECT_TRUE(contains(page, "\"" + program + " " SKINS_VERSION "\"")) << page.substr(0, 200);
        std::istringstream lines(help.output);
        std::string line;
        int options = 0;
        while (std::getline(lines, line)) {
            // Only lines that start with two spaces and "--" describe an option; headings and
            // continued text are skipped.
            if (line.rfind("  --", 0) != 0) continue;
            // Cuts from the first dash to the next space: in "  --after N" that space is at index
            // 9, so 7 characters remain, "--after". When no space follows, the rest of the line is
            // taken.
            std::string option = line.substr(2, line.find(' ', 2) - 2);
            std::string escaped;
            // Manual pages write a literal dash as \-, so --after is looked up as \-\-after
            // between the marks for bold and roman type.
            for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_TRUE(contains(page, "\\fB" + escaped + "\\fR")) << option;
            ++options;
        }
        // If the layout of the help text changed, the loop above might find no option and check
        // nothing; this makes that a failure.
        EXPECT_GT(options, 3) << help.output;
        Ran version = run(exe + " --version");
        EXPECT_EQ(version.status, 0);
        // The whole output is compared, error stream included, so an extra warning fails too.
        EXPECT_EQ(version.output, program + " " SKINS_VERSION "\n");
    }
}

TEST_F(InstalledGame, PackageHoldsTheGameItsDataTheEntryAndTheIcons) {
    // Built from this build tree as `./dev package` builds it from the release tree; faster
    // settings only (no stripping, quick compression).
    Ran packed = run("cd " + quote(dir.string()) + " && " + quote(CPACK_EXE) + " -G DEB --config " +
                     quote(std::string(SKINS_BUILD_TREE) + "/CPackConfig.cmake") + " -B " + quote(dir.string()) +
                     " -D CPACK_STRIP_FILES=OFF -D CPACK_DEBIAN_COMPRESSION_TYPE=zstd");
    ASSERT_EQ(packed.status, 0) << packed.output;
    Ran arch = run("dpkg --print-architecture");
    ASSERT_EQ(arch.status, 0);
    // The file name contains the machine's architecture as dpkg prints it, without the line break:
    // on amd64 it ends in "_amd64.deb".
    fs::path deb = dir / ("skins_" SKINS_VERSION "_" + arch.output.substr(0, arch.output.find('\n')) + ".deb");
    ASSERT_TRUE(fs::exists(deb)) << packed.output;

    Ran list = run("dpkg-deb -c " + quote(deb.string()));
    ASSERT_EQ(list.status, 0) << list.output;
    for (std::string file : {"./usr/bin/skins", "./usr/bin/skins-server", "./usr/share/skins/layout/scenes/Categories.json",
                             "./usr/share/skins/layout/scenes/Game.json", "./usr/share/skins/layout/localization.csv",
                             "./usr/share/skins/assets/sounds/click.wav",
                             "./usr/share/applications/" SKINS_APP_ID ".desktop",
                             "./usr/share/metainfo/" SKINS_APP_ID ".metainfo.xml",
                             "./usr/share/icons/hicolor/64x64/apps/" SKINS_APP_ID ".png",
                             "./usr/share/icons/hicolor/128x128/apps/" SKINS_APP_ID ".png",
                             "./usr/share/icons/hicolor/256x256/apps/" SKINS_APP_ID ".png",
                             "./usr/share/icons/hicolor/512x512/apps/" SKINS_APP_ID ".png",
                             "./usr/share/icons/hicolor/scalable/apps/" SKINS_APP_ID ".svg",
                             "./usr/share/man/man6/skins.6", "./usr/share/man/man1/skins-server.1",
                             "./usr/share/doc/skins/LICENSE"}) {
        // The path comes last on each line of the listing. With the line break added,
        // "./usr/bin/skins" cannot be satisfied by "./usr/bin/skins-server".
        EXPECT_TRUE(contains(list.output, file + "\n")) << file;
    }
    // The version is the project's; the libraries come from the binaries (the font is the one
    // dependency no binary can tell).
    Ran fields = run("dpkg-deb -f " + quote(deb.string()) + " Package Version Depends");
    ASSERT_EQ(fields.status, 0) << fields.output;
    EXPECT_TRUE(contains(fields.output, "Package: skins\n")) << fields.output;
    EXPECT_TRUE(contains(fields.output, "Version: " SKINS_VERSION "\n")) << fields.output;
    // Most of these are only the beginnings of package names: "libsdl2-ttf" also matches a name
    // with a version suffix, so the check does not depend on one release of the distribution.
    for (std::string dependency : {"libsdl2-2.0-0", "libsdl2-ttf", "libcurl4", "libsqlite3", "fonts-dejavu-core"}) {
        EXPECT_TRUE(contains(fields.output, dependency)) << dependency << " not in " << fields.output;
    }
}

}  // namespace
