// The rewards and the credits through the real `skins` executable and its automation driver,
// against the demo game server and the simulated ad network.

#include <gtest/gtest.h>

#include <filesystem>

#include "../app/game_process.h"

namespace skins::testing {
namespace {

using nlohmann::json;

class RewardsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("skins_rewards_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::unique_ptr<GameProcess> StartGame(const std::filesystem::path& data) {
        auto game = std::make_unique<GameProcess>(
            std::vector<std::string>{"--demo", "--headless", "--lang", "en", "--data-dir", data.string(), "--automation"});
        EXPECT_TRUE(game->started());
        Idle(*game);
        return game;
    }
    static json Ask(GameProcess& game, const json& command) {
        json answer = game.ask(command.dump());
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        return answer;
    }
    static void Idle(GameProcess& game) {
        json idle = Ask(game, {{"cmd", "idle"}, {"max_seconds", 30}});
        EXPECT_TRUE(idle.value("idle", false)) << idle.dump();
    }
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
    static void Quit(GameProcess& game) {
        Ask(game, {{"cmd", "quit"}});
        EXPECT_EQ(game.wait(), 0);
    }

    std::filesystem::path dir;
};

TEST_F(RewardsEndToEnd, TradeLinkIsSavedAndTheDailyBonusCollected) {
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
    ASSERT_TRUE(State(*game, {{"tag", "daily_bonus_button"}}).value("button_enabled", false));
    Ask(*game, {{"cmd", "tap"}, {"tag", "daily_bonus_button"}});
    Ask(*game, {{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_EQ(Text(*game, {{"path", "SuccessNotification/Label"}}), "You've just gained daily bonus.");
    EXPECT_FALSE(State(*game, {{"tag", "daily_bonus_button"}}).value("button_enabled", true));
    EXPECT_NE(Text(*game, {{"tag", "balance"}}), balance_before);
    Quit(*game);
}

}  // namespace
}  // namespace skins::testing
