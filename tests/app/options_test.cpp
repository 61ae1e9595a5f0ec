// The command line and the folders a run uses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "options.h"

namespace skins::app {
namespace {

// Feeds argument lists to parse_options and checks the fields or the refusal that come back, then
// passes parsed options to resolve_paths to see where a run keeps its files. The host here is the
// fallback that parse_options gets as its second argument, and it shows in the result when no
// --api-host is given. The path test also depends on environment variables, which it sets itself
// before each lookup.
const std::string kBuildHost = "https://api.skins.example/skins/api/";

TEST(Options, ParsesEveryOptionAndDefaultsToTheBuildHost) {
    auto o = parse_options({}, kBuildHost);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->api_host, kBuildHost);
    EXPECT_FALSE(o->demo || o->headless || o->automation || o->help);

    // Values are accepted both as the next argument and after an equals sign, and the two forms
    // may be mixed in one command line.
    o = parse_options({"--demo", "--headless", "--data-dir", "/tmp/p1", "--lang", "ru", "--screenshot", "a.png",
                       "--after=2.5", "--api-host=http://127.0.0.1:8080/skins/api/"},
                      kBuildHost);
    ASSERT_TRUE(o) << o.error();
    EXPECT_TRUE(o->demo);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->data_dir, "/tmp/p1");
    EXPECT_EQ(o->lang, "ru");
    EXPECT_EQ(o->screenshot, "a.png");
    EXPECT_DOUBLE_EQ(o->after, 2.5);
    EXPECT_EQ(o->api_host, "http://127.0.0.1:8080/skins/api/");
    EXPECT_TRUE(parse_options({"--automation"}, kBuildHost)->automation);
    // A repeated option adds to its list in the order given instead of replacing the earlier
    // value.
    EXPECT_EQ(parse_options({"--no-ad-content", "quiz_continue", "--no-ad-content=free_case"}, kBuildHost)->no_ad_content,
              (std::vector<std::string>{"quiz_continue", "free_case"}));
    EXPECT_EQ(parse_options({"--ad-failure", "award", "--ad-failure=slow_content:free_case:20"}, kBuildHost)->ad_failures,
              (std::vector<std::string>{"award", "slow_content:free_case:20"}));
    EXPECT_TRUE(parse_options({"--help"}, kBuildHost)->help);
    EXPECT_TRUE(parse_options({"--demo", "--fixed-demo"}, kBuildHost)->fixed_demo);
    EXPECT_FALSE(parse_options({"--demo"}, kBuildHost)->fixed_demo);
}

TEST(Options, RefusesWhatItCannotUse) {
    // Some rows fail only by combination: --screenshot is refused beside --automation, and
    // --fixed-demo without --demo. "nan" has its own row because number parsers commonly accept
    // it, and a flag such as --demo takes no value.
    const std::vector<std::vector<std::string>> bad = {
        {"--lang", "de"}, {"--lang"}, {"--after", "soon"}, {"--after", "-1"}, {"--after", "nan"},
        {"--data-dir", ""}, {"--api-host"}, {"--no-ad-content"}, {"--no-ad-content", ""}, {"--ad-failure"}, {"--ad-failure", "fly"}, {"--ad-failure", "award:free_case"}, {"--fly"}, {"--demo=yes"}, {"--automation", "--screenshot", "x.png"},
        {"--fixed-demo"},
    };
    for (const auto& args : bad) {
        auto o = parse_options(args, kBuildHost);
        EXPECT_FALSE(o) << args.front();
        if (!o) {
            EXPECT_FALSE(o.error().empty());
        }
    }
}

TEST(Options, FilesGoToTheDataFolderAndThePrefsVariableYieldsToAnExplicitFolder) {
    // The last argument 1 overwrites a value already in the environment, so the result does not
    // depend on the machine.
    setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    setenv("SKINS_PREFS_PATH", "/tmp/elsewhere/prefs.sqlite", 1);
    auto p = resolve_paths(*parse_options({}, kBuildHost));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data_dir, "/tmp/xdg-data/skins");
    // The prefs variable moves this one file; the databases and the log stay in the data folder.
    EXPECT_EQ(p->prefs, "/tmp/elsewhere/prefs.sqlite");
    EXPECT_EQ(p->server_db, "/tmp/xdg-data/skins/server.sqlite");
    EXPECT_EQ(p->ads_db, "/tmp/xdg-data/skins/ads.sqlite");
    EXPECT_EQ(p->log, "/tmp/xdg-data/skins/log.txt");

    // Both variables are still set here, yet the explicit folder decides every path checked. Its
    // trailing slash must not end up doubled in them.
    p = resolve_paths(*parse_options({"--data-dir", "/tmp/player2/"}, kBuildHost));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->prefs, "/tmp/player2/prefs.sqlite");
    EXPECT_EQ(p->server_db, "/tmp/player2/server.sqlite");

    // Without XDG_DATA_HOME the folder is derived from HOME by adding .local/share/skins.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(default_data_dir(), "/home/someone/.local/share/skins");
    EXPECT_EQ(language_name("ru"), "Русский");
    EXPECT_EQ(language_name("en"), "English");
}

}  // namespace
}  // namespace skins::app
