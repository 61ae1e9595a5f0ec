// Random numbers, the debug log's file, opening URLs, the clipboard.

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/system/clipboard.h"
#include "platform/system/log_file.h"
#include "platform/system/random.h"
#include "platform/system/url_opener.h"

using namespace platform;
using namespace platform::system;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Reads the bytes unchanged, so line ends can be compared exactly. A file that cannot be opened
// gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of this test process, removed afterwards.
struct WithTempFolder : ::testing::Test {
    // The process id keeps test programs that run at the same time out of each other's folder.
    fs::path dir = fs::path(::testing::TempDir()) / ("skins_system_" + std::to_string(::getpid()));
    void SetUp() override {
        // A run that was cut short may have left a folder under the same process id, so it is
        // emptied before use.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

// --- random -----------------------------------------------------------------------------

TEST(SeededRandom, SameSeedSameSequence) {
    // Two generators share a seed and the third has a neighbouring one, which must still lead to a
    // different sequence.
    SeededRandom a(742), b(742), c(743);
    std::vector<int> sa, sb, sc;
    for (int i = 0; i < 20; ++i) {
        sa.push_back(a.range_int(0, 1000));
        sb.push_back(b.range_int(0, 1000));
        sc.push_back(c.range_int(0, 1000));
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
}

// The end is excluded: {10, 13} may give 10, 11 and 12 only. The widest range has 280 values, so
// 5000 draws hit each about 18 times on average, and the fixed seed makes the result repeatable.
TEST(SeededRandom, IntegersCoverTheRangeWithoutItsEnd) {
    struct Case {
        int min, max;
    } cases[] = {{10, 13}, {-5, -2}, {0, 1}, {10, 290}};
    SeededRandom r(1);
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 5000; ++i) {
            int v = r.range_int(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            seen.insert(v);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.max - c.min)) << c.min << ".." << c.max;
    }
    // An empty or reversed range gives its lower bound instead of failing.
    EXPECT_EQ(r.range_int(7, 7), 7);
    EXPECT_EQ(r.range_int(7, 3), 7);
}

TEST(SeededRandom, FloatsStayBelowTheirEnd) {
    SeededRandom r(99);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        float v = r.range_float(-1.5f, 2.5f);
        ASSERT_GE(v, -1.5f);
        ASSERT_LT(v, 2.5f);
        sum += v;
    }
    // The middle of -1.5 and 2.5 is 0.5. With 20000 draws the mean strays by about 0.008, well
    // inside the tolerance of 0.05.
    EXPECT_NEAR(sum / 20000, 0.5, 0.05);
    // No float lies between these two, so 1.0 is the only valid result. A result rounded up would
    // land on the excluded end.
    float one = 1.0f, next = std::nextafter(1.0f, 2.0f);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(r.range_float(one, next), one);
    EXPECT_EQ(r.range_float(3.0f, 3.0f), 3.0f);
    // A bound that is not a number gives the lower bound too.
    EXPECT_EQ(r.range_float(3.0f, NAN), 3.0f);
    for (int i = 0; i < 1000; ++i) ASSERT_GE(r.next_int(), 0);
}

// --- debug log file ---------------------------------------------------------------------

struct FakeEnv {
    std::map<std::string, std::string> vars;
    // The returned function keeps a pointer to this object and hands out pointers into its map, so
    // the object must outlive the function and stay unchanged while they are in use.
    EnvLookup lookup() const {
        return [this](const char* name) -> const char* {
            auto it = vars.find(name);
            // An unset variable gives null and one set to nothing gives an empty string, as getenv
            // does. The path test needs both.
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

// The first usable source wins. A variable that is set but empty is passed over, and so is a
// relative XDG_STATE_HOME, which is why that case ends up under HOME.
TEST(LogFilePath, SettingThenEnvironmentThenXdgThenHome) {
    struct Case {
        std::string setting;
        std::map<std::string, std::string> vars;
        std::string path;
    } cases[] = {
        {"/var/tmp/mine.txt", {{"SKINS_LOG_PATH", "/x/y.txt"}, {"XDG_STATE_HOME", "/s"}}, "/var/tmp/mine.txt"},
        {"", {{"SKINS_LOG_PATH", "/x/y.txt"}, {"XDG_STATE_HOME", "/s"}}, "/x/y.txt"},
        {"", {{"SKINS_LOG_PATH", ""}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/home/p"}}, "/s/skins/log.txt"},
        {"", {{"XDG_STATE_HOME", "relative/state"}, {"HOME", "/home/p"}}, "/home/p/.local/state/skins/log.txt"},
        {"", {{"HOME", "/home/p"}}, "/home/p/.local/state/skins/log.txt"},
    };
    for (const auto& c : cases) {
        FakeEnv env{c.vars};
        auto p = log_file_path("skins", c.setting, env.lookup());
        ASSERT_TRUE(p) << p.error();
        EXPECT_EQ(*p, c.path);
    }
    FakeEnv env{{{"HOME", "/home/p"}}};
    // The name becomes a folder in the path, so one that would climb out of the state folder is
    // refused.
    EXPECT_FALSE(log_file_path("../evil", {}, env.lookup()));
}

TEST_F(WithTempFolder, DebugLogFileIsPrivateTimedAndRedacted) {
    // The state folder does not exist yet, so attaching the log has to create it as well as the
    // folder inside.
    FakeEnv env{{{"XDG_STATE_HOME", (dir / "state").string()}}};
    Log log;
    DebugLogSetup setup = attach_debug_log(log, "skins", {}, env.lookup(), 8u << 20, /*to_stderr=*/false);
    ASSERT_TRUE(setup.file_error.empty()) << setup.file_error;
    EXPECT_EQ(setup.file, (dir / "state/skins/log.txt").string());

    // The secret is registered before the line that contains it is logged. It is then replaced by
    // three asterisks, while the text around it stays.
    log.add_secret("AbC-access-code");
    log.info("user loaded");
    log.warn("request failed for code AbC-access-code");

    std::string text = read_file(setup.file);
    EXPECT_THAT(text, ContainsRegex("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z INFO user loaded\n"));
    EXPECT_THAT(text, HasSubstr("WARN request failed for code ***\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("AbC-access-code")));

    struct stat st{};
    ASSERT_EQ(::stat(setup.file.c_str(), &st), 0);
    // The mask leaves only the permission bits: the file may be read and written by its owner
    // alone, and its folder opened by the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "state/skins").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(WithTempFolder, LargeOldLogIsMovedAside) {
    std::string file = (dir / "log.txt").string();
    { std::ofstream(file) << std::string(2000, 'x'); }
    Log log;
    // The old file has 2000 bytes against a limit of 1000, so it is moved to the same name with .1
    // added. Its unchanged size there shows that nothing was cut off.
    DebugLogSetup setup = attach_debug_log(log, "skins", file, process_env(), /*max_bytes=*/1000, false);
    ASSERT_EQ(setup.file, file);
    log.info("fresh");
    EXPECT_EQ(fs::file_size(file + ".1"), 2000u);
    EXPECT_THAT(read_file(file), HasSubstr("INFO fresh"));
}

TEST_F(WithTempFolder, UnopenableLogFileLeavesStandardErrorAndSaysWhy) {
    fs::create_directories(dir / "log.txt");  // a folder where the file should be
    Log log;
    auto memory = std::make_shared<MemorySink>();
    // The sink is added before the debug log is attached, because the message about the failure is
    // written during that call.
    log.add_sink(memory);
    DebugLogSetup setup = attach_debug_log(log, "skins", (dir / "log.txt").string(), process_env(), 8u << 20, false);
    EXPECT_TRUE(setup.file.empty());
    EXPECT_FALSE(setup.file_error.empty());
    ASSERT_EQ(memory->lines.size(), 1u);
    EXPECT_THAT(memory->lines[0], HasSubstr("standard error only"));
}

// --- opening URLs -----------------------------------------------------------------------

TEST(OpenUrl, OnlyWellFormedWebAddresses) {
    // The scheme may be in capitals, and shell characters in the query are accepted. Other
    // schemes, text that looks like an option, a missing host, spaces, line breaks and an empty
    // text are refused.
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://store.skins.example/app/skins", true},
        {"HTTP://127.0.0.1:8080/x?a=1&b=$(id)", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://", false},
        {"https:///path", false},
        {"https://store.skins.example/a b", false},
        {"https://store.skins.example/\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_openable_url(c.url).ok(), c.ok) << c.url;
}

TEST_F(WithTempFolder, LauncherGetsTheUrlAsItsOnlyArgumentWithNoShell) {
    fs::path launcher = dir / "fake-open";
    fs::path out = dir / "args.txt";
    {
        std::ofstream s(launcher);
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" > \"$SKINS_TEST_LAUNCH_OUT\"\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$SKINS_TEST_LAUNCH_OUT\"; done\n";
    }
    fs::permissions(launcher, fs::perms::owner_all);
    ::setenv("SKINS_TEST_LAUNCH_OUT", out.c_str(), 1);

    fs::path pwned = dir / "pwned";
    // Every special part would act if a shell read the address: the touch command would create the
    // pwned file. ${IFS} takes the place of a space, which the address check refuses.
    std::string url = "https://store.skins.example/app?x=$(touch${IFS}" + pwned.string() + ")&y=`id`;rm|'\"";
    LauncherUrlOpener opener(launcher.string());
    Status s = opener.open(url);
    ASSERT_TRUE(s) << s.error();
    // The launcher runs as a process of its own, so its output is read only after it has ended.
    ASSERT_TRUE(opener.wait_for_launchers(std::chrono::seconds(10)));

    EXPECT_EQ(read_file(out.string()), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(pwned));
}

// Both calls return an error for different reasons. The first address is refused by the check, the
// second passes it and fails because the program does not exist.
TEST(OpenUrl, RefusedUrlStartsNothingAndAMissingLauncherIsAnError) {
    LauncherUrlOpener opener("/nonexistent/launcher");
    EXPECT_FALSE(opener.open("file:///etc/passwd"));
    Status missing = opener.open("https://store.skins.example/app/skins");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error(), HasSubstr("cannot start"));
}

// --- clipboard --------------------------------------------------------------------------

TEST(SdlClipboard, KeepsCyrillicTextWhenTheVideoSubsystemIsUp) {
    SdlClipboard clipboard;
    // The clipboard belongs to SDL's video subsystem, so setting text before that is up has to
    // report an error.
    EXPECT_FALSE(clipboard.set_text("PROMO42"));  // no display yet

    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL picks its driver during this call, so the dummy driver has to be set in the environment
    // beforehand. It lets the test run without a display.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Status s = clipboard.set_text("ПРОМО-42");
    ASSERT_TRUE(s) << s.error();
    auto text = clipboard.text();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "ПРОМО-42");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
