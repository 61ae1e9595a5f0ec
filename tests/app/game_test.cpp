// The real `skins` executable against its embedded demo server, headless: a screenshot of
// the menu scene, an automation session, and error answers that leave the session going.
#include <gtest/gtest.h>

#include <filesystem>

#include "game_process.h"
#include "pixels.h"
#include "platform/render/display.h"

namespace skins::testing {
namespace {

using nlohmann::json;

// Starts the game as a child process and judges it from outside, by exit codes, printed text,
// automation answers and image files. The fixture gives each test its own data folder, and games
// started within one test share it, so a later run sees what an earlier one stored. The automation
// tests start the process, wait for idle, query or tap, wait for idle again after a tap, then end
// the game and check its exit code. The option test needs no folder and stands outside the
// fixture.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep parallel runs apart; the removal below clears what an
        // earlier process with the same id may have left.
        dir = std::filesystem::temp_directory_path() / ("skins_game_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // No --lang here: the language test depends on runs that don't name one.
    std::vector<std::string> demo_args() { return {"--demo", "--headless", "--data-dir", dir.string()}; }

    std::filesystem::path dir;
};

TEST_F(GameTest, HeadlessScreenshotOfTheMenuShowsTheBalanceLabel) {
    std::string file = (dir / "shots" / "menu.png").string();
    auto args = demo_args();
    args.insert(args.end(), {"--screenshot", file, "--after", "3"});
    // Without pipes the child keeps the test's own input and output, so this run is judged by its
    // exit code and its picture.
    GameProcess shot(args, /*pipes=*/false);
    ASSERT_TRUE(shot.started());
    // The picture is read only after the process has ended, so it can't be half written. The
    // second game below also gets the data folder to itself.
    ASSERT_EQ(shot.wait(), 0);
    auto picture = platform::render::read_png(file);
    ASSERT_TRUE(picture) << picture.error();
    // The sampling and the canvas conversion below use fixed coordinates, so another size must
    // stop the test here.
    ASSERT_EQ(picture->width, 1920);
    ASSERT_EQ(picture->height, 1080);

    // Not blank: a good share of the screen differs from the background in the corner.
    Rgb corner = pixel(*picture, 1919, 1079);
    int differing = 0;
    for (int y = 0; y < 1080; y += 4)
        for (int x = 0; x < 1920; x += 4) {
            Rgb p = pixel(*picture, x, y);
            // The three channel differences are summed: 10 + 10 + 10 does not count as different,
            // 31 in one channel does.
            if (std::abs(p.r - corner.r) + std::abs(p.g - corner.g) + std::abs(p.b - corner.b) > 30) ++differing;
        }
    // Steps of 4 give 480 * 270 = 129600 samples; a twentieth is 6480, so more than 5 percent must
    // differ.
    EXPECT_GT(differing, 480 * 270 / 20);

    // Where the balance label is and what colour its text has, from the same player's game.
    GameProcess game([&] { auto a = demo_args(); a.push_back("--automation"); return a; }());
    json idle = game.ask(R"({"cmd":"idle","max_seconds":20})");
    ASSERT_TRUE(idle.value("idle", false)) << idle.dump();
    json balance = game.ask(R"({"cmd":"state","tag":"balance"})");
    ASSERT_TRUE(balance.value("ok", false)) << balance.dump();
    ASSERT_FALSE(balance.value("plain_text", std::string()).empty());
    const json& b = balance["bounds"];
    const json& c = balance["color"];
    // Channels from 0 to 1 become 0 to 255, cut to whole numbers: 0.5 gives 127. The tolerance
    // below absorbs the rounding.
    Rgb text{static_cast<int>(c["r"].get<double>() * 255), static_cast<int>(c["g"].get<double>() * 255),
             static_cast<int>(c["b"].get<double>() * 255)};
    // The canvas is the screenshot at one pixel per unit: origin at the centre, y up.
    int x0 = static_cast<int>(b["left"].get<double>()) + 960, x1 = static_cast<int>(b["right"].get<double>()) + 960;
    // Flipping y makes the top the smaller row: top 500 gives row 40, bottom 460 gives row 80.
    int y0 = 540 - static_cast<int>(b["top"].get<double>()), y1 = 540 - static_cast<int>(b["bottom"].get<double>());
    // Keeps the loops inside the picture. x1 and y1 are exclusive, so 1920 and 1080 are still
    // allowed.
    ASSERT_TRUE(x0 >= 0 && x1 <= 1920 && y0 >= 0 && y1 <= 1080 && x0 < x1 && y0 < y1) << b.dump();
    int text_pixels = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb p = pixel(*picture, x, y);
            // Each channel must be within 40 by itself, unlike the summed test above, so a strong
            // shift in one channel rules the pixel out.
            if (std::abs(p.r - text.r) < 40 && std::abs(p.g - text.g) < 40 && std::abs(p.b - text.b) < 40) ++text_pixels;
        }
    EXPECT_GT(text_pixels, 60) << "balance text of colour " << c.dump() << " not found in " << b.dump();
    game.ask(R"({"cmd":"quit"})");
    EXPECT_EQ(game.wait(), 0);
}

TEST_F(GameTest, AutomationSessionReadsTheBalanceAndSwitchesSections) {
    auto args = demo_args();
    args.push_back("--automation");
    GameProcess game(args);
    ASSERT_TRUE(game.started());

    json idle = game.ask(R"({"cmd":"idle","max_seconds":20})");
    ASSERT_TRUE(idle.value("ok", false)) << idle.dump();
    EXPECT_TRUE(idle.value("idle", false));
    EXPECT_EQ(game.ask(R"({"cmd":"scene"})").value("name", ""), "Categories");
    // The fallback is the opposite of the expected value, here and in the other checks, so an
    // answer without the field fails.
    EXPECT_FALSE(game.ask(R"({"cmd":"state","tag":"loading"})").value("active", true));

    json balance = game.ask(R"({"cmd":"state","tag":"balance"})");
    ASSERT_TRUE(balance.value("ok", false)) << balance.dump();
    // rfind from position 0 can match only at the very start, so 0 means "begins with" and
    // anything else gives npos.
    EXPECT_EQ(balance.value("plain_text", std::string()).rfind("$ ", 0), 0u) << balance.dump();

    json sections = game.ask(R"({"cmd":"state","path":"Sections"})");
    ASSERT_TRUE(sections.value("ok", false)) << sections.dump();
    // The side menu's fourth button opens the case shop.
    json tap = game.ask(R"({"cmd":"tap","tag":"side_menu_grid","child":3})");
    ASSERT_TRUE(tap.value("ok", false)) << tap.dump();
    // Idle comes before the state queries so that they see the finished switch.
    EXPECT_TRUE(game.ask(R"({"cmd":"idle","max_seconds":20})").value("idle", false));
    EXPECT_TRUE(game.ask(R"({"cmd":"state","path":"Sections/Shop"})").value("active", false));
    EXPECT_FALSE(game.ask(R"({"cmd":"state","path":"Sections/Home"})").value("active", true));

    std::string file = (dir / "shop.png").string();
    // Building the command as JSON escapes the path, whatever characters the temporary folder
    // contains.
    EXPECT_TRUE(game.ask(json{{"cmd", "screenshot"}, {"file", file}}.dump()).value("ok", false));
    EXPECT_TRUE(std::filesystem::exists(file));

    EXPECT_TRUE(game.ask(R"({"cmd":"quit"})").value("ok", false));
    EXPECT_EQ(game.wait(), 0);
}

// The keyboard through the automation driver: Tab stays inside the open settings modal,
// Escape closes it, and with nothing open Escape does nothing.
TEST_F(GameTest, KeysMoveTheFocusInsideTheModalAndEscapeClosesIt) {
    auto args = demo_args();
    args.push_back("--automation");
    GameProcess game(args);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.ask(R"({"cmd":"idle","max_seconds":20})").value("idle", false));
    EXPECT_FALSE(game.ask(R"({"cmd":"key","key":"escape"})").value("handled", true));
    json unknown = game.ask(R"({"cmd":"key","key":"F13"})");
    EXPECT_FALSE(unknown.value("ok", true));
    // The error for an unknown key must mention a key name that is accepted.
    EXPECT_NE(unknown.value("error", std::string()).find("shift+tab"), std::string::npos) << unknown.dump();

    ASSERT_TRUE(game.ask(R"({"cmd":"tap","path":"TopBar/SettingsButton"})").value("ok", false));
    ASSERT_TRUE(game.ask(R"({"cmd":"idle","max_seconds":20})").value("idle", false));
    for (int i = 0; i < 5; ++i) {
        json tab = game.ask(R"({"cmd":"key","key":"tab"})");
        // The slash matters: the focus must be on something below the modal, not on the modal
        // itself or on a name that merely starts the same.
        EXPECT_EQ(tab.value("focus", std::string()).rfind("SettingsModal/", 0), 0u) << tab.dump();
    }
    EXPECT_TRUE(game.ask(R"({"cmd":"key","key":"escape"})").value("handled", false));
    ASSERT_TRUE(game.ask(R"({"cmd":"idle","max_seconds":20})").value("idle", false));
    json modal = game.ask(R"({"cmd":"state","path":"SettingsModal"})");
    // With the origin at the centre of a 1080 high canvas, -540 is the bottom edge.
    EXPECT_LT(modal["world_position"]["y"].get<double>(), -540) << modal.dump();  // parked below the screen again

    EXPECT_TRUE(game.ask(R"({"cmd":"quit"})").value("ok", false));
    EXPECT_EQ(game.wait(), 0);
}

TEST_F(GameTest, MalformedCommandsGetErrorAnswersAndTheGameGoesOn) {
    auto args = demo_args();
    args.push_back("--automation");
    GameProcess game(args);
    ASSERT_TRUE(game.started());
    // In order: no JSON at all, an unknown command, a missing object, a wrong value type, and JSON
    // without its closing brace.
    for (const char* line : {"this is not json", R"({"cmd":"jump"})", R"({"cmd":"tap","path":"Nowhere/Button"})",
                             R"({"cmd":"advance","seconds":"soon"})", "{\"cmd\":\"state\",\"tag\":\"balance\""}) {
        json a = game.ask(line);
        // ask gives discarded JSON when no answer came, and value() would throw on that, so this
        // check has to come first and stop the test.
        ASSERT_FALSE(a.is_discarded()) << line;
        EXPECT_FALSE(a.value("ok", true)) << line;
        EXPECT_FALSE(a.value("error", std::string()).empty()) << line;
    }
    EXPECT_EQ(game.ask(R"({"cmd":"scene"})").value("name", ""), "Categories");
    // The end of the input ends the game cleanly.
    EXPECT_EQ(game.wait(), 0);
}

TEST_F(GameTest, LanguageOptionIsStoredAndKeptForLaterRuns) {
    // One complete run per call. It waits for the exit before returning, so the next run finds the
    // folder released. The checks are EXPECT because ASSERT can't be used in a lambda that returns
    // a string.
    auto balance_text = [&](std::vector<std::string> extra) {
        auto args = demo_args();
        args.push_back("--automation");
        args.insert(args.end(), extra.begin(), extra.end());
        GameProcess game(args);
        json idle = game.ask(R"({"cmd":"idle","max_seconds":20})");
        EXPECT_TRUE(idle.value("idle", false)) << idle.dump();
        std::string text = game.ask(R"({"cmd":"state","tag":"balance"})").value("plain_text", std::string());
        game.ask(R"({"cmd":"quit"})");
        EXPECT_EQ(game.wait(), 0);
        return text;
    };
    // The order of these three runs matters: the first stores the language, the second relies on
    // it, the third shows that the option beats the stored value.
    EXPECT_NE(balance_text({"--lang", "ru"}).find("RUB"), std::string::npos);
    EXPECT_NE(balance_text({}).find("RUB"), std::string::npos);  // still Russian: it was stored
    EXPECT_EQ(balance_text({"--lang", "en"}).rfind("$ ", 0), 0u);
}

TEST(GameOptions, HelpListsTheOptionsAndBadOptionsFail) {
    GameProcess help({"--help"}, /*pipes=*/true);
    // Reading up to the end of the output comes before wait, which has no time limit: a child
    // blocked on a full pipe would never exit.
    std::string text = help.read_all(std::chrono::seconds(20));
    EXPECT_EQ(help.wait(), 0);
    for (const char* option : {"--api-host", "--demo", "--data-dir", "--lang", "--headless", "--screenshot", "--after",
                               "--automation"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
    }
    GameProcess bad({"--lang", "de"}, /*pipes=*/false);
    // The exact code matters: wait gives -1 for a crash or a failed start, so neither passes as a
    // rejected option.
    EXPECT_EQ(bad.wait(), 2);
}

}  // namespace
}  // namespace skins::testing
