// The rewards and the credits through the real `skins` executable and its automation driver,
// against the demo game server and the simulated ad network.

#include <gtest/gtest.h>

#include <filesystem>

#include "../app/game_process.h"
#include "platform/prefs/prefs.h"
#include "server/demo_levers.h"
#include "server/server.h"

namespace skins::testing {
namespace {

using nlohmann::json;

// Every test drives the game as a separate process through JSON commands. Ask is the base: it
// sends one command and expects "ok" in the answer. State, Tap, Idle and Quit go through Ask, Text
// reads one field of State, and Credits parses a Text.
class RewardsEndToEnd : public ::testing::Test {
protected:
    // The process id and the test name keep the folders of parallel runs apart. The folder is only
    // cleared here, not created, so a test that needs it before the game starts has to create it.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("skins_rewards_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
    }
    // The game and server objects are locals of the test body, so they are gone before their files
    // are deleted.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A game with its own demo server, or, given `api_host`, one of several players of that
    // server with its own simulated ad network.
    std::unique_ptr<GameProcess> StartGame(const std::filesystem::path& data, const std::string& api_host = {}) {
        std::vector<std::string> args{"--headless", "--lang", "en", "--data-dir", data.string(), "--automation"};
        if (api_host.empty())
            args.insert(args.begin(), "--demo");
        else
            args.insert(args.begin(), {"--api-host", api_host, "--simulated-ads"});
        auto game = std::make_unique<GameProcess>(args);
        EXPECT_TRUE(game->started());
        // Waiting here lets callers read widgets as soon as they have the game.
        Idle(*game);
        return game;
    }
    static int Credits(GameProcess& game) {
        const std::string text = Text(game, {{"tag", "qx_credit_balance"}});
        return text.empty() || text.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoi(text);
    }
    // Reads the id from the game's own preferences file, which a test may do while that game still
    // runs. An empty string means that the file did not open or holds no id.
    static std::string Uid(const std::filesystem::path& data) {
        auto prefs = platform::prefs::SqlitePreferences::Open((data / "prefs.sqlite").string(), platform::null_log());
        return prefs ? (*prefs)->GetString("userUID", "") : std::string();
    }
    // The check is not fatal: after a failed command the test goes on with this answer, and the
    // callers' value() defaults stand in for missing fields.
    static json Ask(GameProcess& game, const json& command) {
        json answer = game.ask(command.dump());
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        return answer;
    }
    // "ok" says only that the command was carried out. The separate "idle" field says whether the
    // game settled within the 30 seconds.
    static void Idle(GameProcess& game) {
        json idle = Ask(game, {{"cmd", "idle"}, {"max_seconds", 30}});
        EXPECT_TRUE(idle.value("idle", false)) << idle.dump();
    }
    // Waits for idle after the tap, so what it set off has settled on return. Tests that want to
    // look at a fixed moment send the bare command and advance the clock themselves.
    static void Tap(GameProcess& game, const json& who) {
        json command = who;
        command["cmd"] = "tap";
        Ask(game, command);
        Idle(game);
    }
    static json State(GameProcess& game, const json& who) {
        json command = who;
        command["cmd"] = "state";
        return Ask(game, command);
    }
    static std::string Text(GameProcess& game, const json& who) {
        return State(game, who).value("plain_text", std::string("<none>"));
    }
    // The exit code is checked too, so a crash on the way out fails the test.
    static void Quit(GameProcess& game) {
        Ask(game, {{"cmd", "quit"}});
        EXPECT_EQ(game.wait(), 0);
    }

    std::filesystem::path dir;
};

TEST_F(RewardsEndToEnd, TradeLinkIsSavedAndTheDailyBonusCollected) {
    // The '?', '&' and '=' have to come back unchanged after the restart.
    const std::string link = "https://trade.example/offer?partner=4242&token=Tok_en-42";
    {
        auto game = StartGame(dir);
        Tap(*game, {{"path", "SideMenu/Grid/PromoButton"}});
        Ask(*game, {{"cmd", "type"}, {"tag", "trade_link_input"}, {"text", link}});
        Ask(*game, {{"cmd", "tap"}, {"tag", "save_profile_button"}});
        Ask(*game, {{"cmd", "advance"}, {"seconds", 1}});
        EXPECT_EQ(Text(*game, {{"path", "SuccessNotification/Label"}}), "Your trade link was successfully saved.");
        Quit(*game);
    }
    // A fresh start shows the saved link, and the new player's first daily bonus is due.
    auto game = StartGame(dir);
    Tap(*game, {{"path", "SideMenu/Grid/PromoButton"}});
    EXPECT_EQ(State(*game, {{"tag", "trade_link_input"}}).value("value", std::string()), link);

    const std::string balance_before = Text(*game, {{"tag", "balance"}});
    // The default is the opposite of what is expected, here false and below true, so an answer
    // without the field fails the test too.
    ASSERT_TRUE(State(*game, {{"tag", "daily_bonus_button"}}).value("button_enabled", false));
    Ask(*game, {{"cmd", "tap"}, {"tag", "daily_bonus_button"}});
    Ask(*game, {{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_EQ(Text(*game, {{"path", "SuccessNotification/Label"}}), "You've just gained daily bonus.");
    EXPECT_FALSE(State(*game, {{"tag", "daily_bonus_button"}}).value("button_enabled", true));
    // Only a change is required; the size of the bonus is not fixed here.
    EXPECT_NE(Text(*game, {{"tag", "balance"}}), balance_before);
    Quit(*game);
}

TEST_F(RewardsEndToEnd, OfferwallTaskRaisesTheCreditsAndTheServerMirrorsThem) {
    auto game = StartGame(dir);
    // Starting from zero is what lets the checks below compare the whole balance with the reward.
    ASSERT_EQ(Credits(*game), 0);
    ASSERT_TRUE(State(*game, {{"tag", "offerwall_button"}}).value("button_enabled", false));
    Tap(*game, {{"tag", "offerwall_button"}});
    const int reward = 50;  // the demo network's first task
    Tap(*game, {{"name", "task_install_partner_game"}});
    Tap(*game, {{"tag", "ad_close"}});

    // The same 50 must show in three places: the label on screen, the ad network's own balance and
    // the server's player record, which keeps it as a string.
    EXPECT_EQ(Credits(*game), reward);
    EXPECT_EQ(game->ads().value("balance", -1), reward);
    EXPECT_EQ(game->player().value("VcBalance", std::string()), std::to_string(reward));
    // Closing the offerwall asked for a new one.
    EXPECT_TRUE(State(*game, {{"tag", "offerwall_button"}}).value("button_enabled", false));
    EXPECT_EQ(Text(*game, {{"path", "ErrorNotification/Label"}}), "");
    Quit(*game);
}

TEST_F(RewardsEndToEnd, PromoCodeOfAnotherPlayerPaysTheWelcomeAndTheReferralBonus) {
    skins::server::Options options;
    options.db_path = (dir / "server.sqlite").string();
    options.log_level = platform::LogLevel::Error;
    options.demo_levers = true;
    // The database file lies in this folder, and no game has run yet to create it.
    std::filesystem::create_directories(dir);
    skins::server::Server server(options);
    ASSERT_TRUE(server.start());
    const auto owner_dir = dir / "owner", friend_dir = dir / "friend";

    // The owner copies their code.
    std::string code;
    {
        auto owner = StartGame(owner_dir, server.base_url());
        Tap(*owner, {{"path", "SideMenu/Grid/PromoButton"}});
        Tap(*owner, {{"tag", "copy_promo_button"}});
        code = owner->clipboard();
        EXPECT_EQ(code, State(*owner, {{"tag", "user_promo"}}).value("value", std::string()));
        EXPECT_EQ(Text(*owner, {{"path", "SuccessNotification/Label"}}), "Promocode copied to clipboard.");
        Quit(*owner);
    }
    // The comparison above would also hold if both sides were empty, and the friend's half means
    // nothing without a code.
    ASSERT_FALSE(code.empty());

    // A friend enters it: the welcome bonus of 10 credits.
    {
        auto friend_game = StartGame(friend_dir, server.base_url());
        const int before = Credits(*friend_game);
        Tap(*friend_game, {{"path", "SideMenu/Grid/PromoButton"}});
        Ask(*friend_game, {{"cmd", "type"}, {"tag", "enter_promo_input"}, {"text", code}});
        Ask(*friend_game, {{"cmd", "tap"}, {"tag", "enter_promo_button"}});
        Ask(*friend_game, {{"cmd", "advance"}, {"seconds", 1}});
        EXPECT_EQ(Text(*friend_game, {{"path", "SuccessNotification/Label"}}), "Welcome Bonus obtained for using promo-code.");
        Idle(*friend_game);
        EXPECT_EQ(Credits(*friend_game), before + 10);
        // The button stays off after the code is accepted, so the bonus cannot be taken a second
        // time from here.
        EXPECT_FALSE(State(*friend_game, {{"tag", "enter_promo_button"}}).value("button_enabled", true));
        auto record = server.levers()->player(Uid(friend_dir));
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ((*record)["VcBalance"], std::to_string(before + 10));
        Quit(*friend_game);
    }

    // The owner's next start collects the referral bonus of 5.
    auto owner = StartGame(owner_dir, server.base_url());
    Idle(*owner);
    // An absolute 5 rather than a difference: the owner earned nothing in the first run, so the
    // referral bonus is the whole balance.
    EXPECT_EQ(Credits(*owner), 5);
    EXPECT_EQ(Text(*owner, {{"path", "SuccessNotification/Label"}}),
              "Referal bonus obtained because one of players used your promo-code.");
    auto record = server.levers()->player(Uid(owner_dir));
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ((*record)["VcBalance"], "5");
    Quit(*owner);
}

}  // namespace
}  // namespace skins::testing
