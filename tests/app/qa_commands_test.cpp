// The observation commands on a game started in-process: the clips the game played, the
// text it copied and the simulated ad network's placements, each after a known action of
// the game's own code; and the amounts the money lever reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "game.h"
#include "game/install.h"
#include "platform/ads/ad_sdk.h"
#include "qa_commands.h"
#include "shell/platform_access.h"

namespace skins::app {
namespace {

using nlohmann::json;

// One game for the suite. The statics go back to their start values first: the session's
// URL, computed on first use, would still name an earlier game's server.
class ObservationTest : public testing::Test {
protected:
    // Runs once, before the first test. The folder is emptied before the start so that the game
    // finds no files there, and the wait for idle lets the start-up work finish before a test
    // looks at sounds or ads. A fatal failure before the driver is made leaves its pointer null,
    // which SetUp then catches.
    static void SetUpTestSuite() {
        game::reset_state();
        std::filesystem::remove_all(dir());
        Options options;
        options.demo = true;
        options.headless = true;
        options.automation = true;
        options.data_dir = dir().string();
        auto started = Game::start(options);
        ASSERT_TRUE(started) << started.error();
        // Ownership passes to the raw static pointers here and ends in TearDownTestSuite.
        game = std::move(*started).release();
        driver = game->make_driver().release();
        // The default false makes an answer without an "idle" key count as a failure.
        ASSERT_TRUE(run(R"({"cmd":"idle","max_seconds":20})").value("idle", false));
    }
    static void TearDownTestSuite() {
        // The driver was made by the game, so it is deleted before it; the folder goes last, when
        // the game no longer runs on it.
        delete driver;
        delete game;
        std::filesystem::remove_all(dir());
    }
    void SetUp() override { ASSERT_NE(driver, nullptr); }
    // Dereferences the answer unchecked, so the line must be a command that gives one.
    static json run(const char* line) { return json::parse(*driver->handle_line(line)); }
    static std::filesystem::path dir() {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        return std::filesystem::temp_directory_path() / ("skins_observe_" + std::to_string(getpid()));
    }

    static inline Game* game = nullptr;
    static inline AutomationDriver* driver = nullptr;
};

TEST_F(ObservationTest, SoundsAreTheClipsSinceTheLastCallInOrder) {
    run(R"({"cmd":"sounds"})");  // whatever the start played
    shell::Platform::PlayClip("click");
    shell::Platform::PlayClip("coin");
    shell::Platform::PlayClip("click");
    // Both clicks must be listed: repeated clips are not merged, and the order of playing is kept.
    EXPECT_EQ(run(R"({"cmd":"sounds"})")["clips"], json({"click", "coin", "click"}));
    // Reading the list also empties it, so a second call with nothing played in between finds no
    // clips.
    EXPECT_EQ(run(R"({"cmd":"sounds"})")["clips"], json::array());
    // A muted player hears nothing, so nothing is reported.
    auto* audio = game->runtime().services().get<platform::audio::AudioPlayer>();
    ASSERT_NE(audio, nullptr);
    audio->set_muted(true);
    shell::Platform::PlayClip("click");
    EXPECT_EQ(run(R"({"cmd":"sounds"})")["clips"], json::array());
    // The game is shared by the suite, so the sound is switched on again for the tests that
    // follow.
    audio->set_muted(false);
}

TEST_F(ObservationTest, ClipboardIsWhatTheGameCopied) {
    // The check mark lies outside ASCII and shows that UTF-8 text survives both the copy and the
    // JSON answer.
    ASSERT_TRUE(shell::Platform::CopyToClipboard("PROMO-42 ✓"));
    json answer = run(R"({"cmd":"clipboard"})");
    EXPECT_TRUE(answer.value("ok", false));
    EXPECT_EQ(answer["text"], "PROMO-42 ✓");
}

TEST_F(ObservationTest, AdsCountWhatHappenedToEachPlacement) {
    auto* sdk = game->runtime().services().get<platform::ads::AdSdk>();
    ASSERT_NE(sdk, nullptr);
    sdk->connect();
    // Time moves only by command: 1.5 seconds are enough for the connection to be made.
    run(R"({"cmd":"advance","seconds":1.5})");
    auto placement = sdk->create_placement("free_case");
    placement->request_content();
    json waiting = run(R"({"cmd":"ads"})");
    EXPECT_TRUE(waiting["connected"].get<bool>());
    EXPECT_EQ(waiting["placements"]["free_case"]["requested"], 1);
    // Directly after the request nothing has arrived yet. The two seconds advanced below bring the
    // content.
    EXPECT_EQ(waiting["placements"]["free_case"]["ready"], 0);
    run(R"({"cmd":"advance","seconds":2})");
    json ready = run(R"({"cmd":"ads"})");
    EXPECT_EQ(ready["placements"]["free_case"]["ready"], 1);
    EXPECT_TRUE(ready["placements"]["free_case"]["ready_now"].get<bool>());
    placement->show_content();
    json shown = run(R"({"cmd":"ads"})");
    EXPECT_EQ(shown["placements"]["free_case"]["shown"], 1);
    EXPECT_TRUE(shown["placements"]["free_case"]["showing_now"].get<bool>());
    // "ready" and "shown" count events, while "ready_now" and "showing_now" tell the present
    // state. Showing uses up the content, so "ready_now" falls back to false.
    EXPECT_FALSE(shown["placements"]["free_case"]["ready_now"].get<bool>());

    // Credits given by the lever are in the account (the authority) and the server's mirror,
    // without a notification: the next balance request sees them.
    json given = run(R"({"cmd":"demo","lever":"credits","amount":250})");
    ASSERT_TRUE(given.value("ok", false)) << given.dump();
    // The player's balance is text here, while the ads answer below gives the same amount as a
    // number.
    EXPECT_EQ(given["player"]["VcBalance"], "250");
    EXPECT_EQ(run(R"({"cmd":"ads"})")["balance"], 250);
}

TEST_F(ObservationTest, AdFailureSwitchesOnAndOffAndRefusesWhatItCannotSwitch) {
    json on = run(R"({"cmd":"ad_failure","operation":"award"})");
    ASSERT_TRUE(on.value("ok", false)) << on.dump();
    EXPECT_TRUE(on["failures"]["award"].get<bool>());
    run(R"({"cmd":"ad_failure","operation":"no_content","placement":"free_case"})");
    run(R"({"cmd":"ad_failure","operation":"slow_content","placement":"quiz_continue"})");
    json now = run(R"({"cmd":"ads"})")["failures"];
    EXPECT_EQ(now["no_content"], json({"free_case"}));
    // The command named no seconds, so this is the default delay of 30.
    EXPECT_EQ(now["slow_content"]["quiz_continue"], 30.0);
    for (const char* off : {R"({"cmd":"ad_failure","operation":"award","fail":false})",
                            R"({"cmd":"ad_failure","operation":"no_content","placement":"free_case","fail":false})",
                            R"({"cmd":"ad_failure","operation":"slow_content","placement":"quiz_continue","fail":false})"})
        run(off);
    // The whole object is compared, so a switch or placement left behind by the "off" commands
    // would fail the test.
    EXPECT_EQ(run(R"({"cmd":"ads"})")["failures"],
              json({{"award", false}, {"spend", false}, {"balance", false}, {"no_content", json::array()},
                    {"slow_content", json::object()}}));

    // In order: no operation, an unknown one, a placement where "award" takes none, a missing
    // placement, a "fail" that is not a boolean, and a negative delay.
    for (const char* bad : {R"({"cmd":"ad_failure"})", R"({"cmd":"ad_failure","operation":"show"})",
                            R"({"cmd":"ad_failure","operation":"award","placement":"free_case"})",
                            R"({"cmd":"ad_failure","operation":"no_content"})",
                            R"({"cmd":"ad_failure","operation":"spend","fail":"yes"})",
                            R"({"cmd":"ad_failure","operation":"slow_content","placement":"x","seconds":-2})"}) {
        SCOPED_TRACE(bad);
        json answer = run(bad);
        // The default true makes an answer without "ok" fail too, so a refusal has to be explicit.
        EXPECT_FALSE(answer.value("ok", true));
        EXPECT_FALSE(answer.value("error", std::string()).empty());
    }
    // The refused "spend" command with "yes" must not have switched anything on.
    EXPECT_FALSE(run(R"({"cmd":"ads"})")["failures"]["spend"].get<bool>());
}

// An amount may be a JSON number or text, must be above zero and has at most two decimals. The
// largest accepted here is 100000000 dollars, or 10,000,000,000 cents, which no longer fits 32
// bits; one cent more is refused.
TEST(DollarsToCents, NumbersAndTexts) {
    struct Case {
        json amount;
        long long cents;  // -1: refused
    } const cases[] = {
        {100, 10000},       {0.01, 1},         {12.5, 1250},   {"12.50", 1250}, {"7", 700},  {".5", 50},
        {"100000000", 10'000'000'000}, {0, -1},  {-1, -1},       {0.001, -1},     {"1.234", -1}, {"1.2.3", -1},
        {"", -1},           {"-3", -1},        {"1e3", -1},    {"100000000.01", -1}, {true, -1}, {nullptr, -1},
    };
    for (const Case& c : cases) {
        auto cents = dollars_to_cents(c.amount);
        // An amount refused by mistake becomes -1 in the comparison below, so it is reported with
        // its input instead of an empty result being read.
        if (c.cents < 0) EXPECT_FALSE(cents) << c.amount.dump();
        else EXPECT_EQ(cents ? *cents : -1, c.cents) << c.amount.dump();
    }
}

}  // namespace
}  // namespace skins::app
