// The simulated ad network's failure switches through the real `skins` executable, one
// failure each, and what the game makes of it: a refused award adds no credits, a refused
// spend leaves the server's debit, content that is missing or late makes the quiz's lose menu
// offer no continue.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../app/game_process.h"
#include "platform/prefs/prefs.h"
#include "server/demo_levers.h"
#include "server/server.h"

namespace skins::testing {
namespace {

using nlohmann::json;

const std::string kRankCases = "Sections/Shop/ShopPart/ShopView/ShopGrid/rank_parent/CasesGrid";

class AdFailuresEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("skins_adfail_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A game with its own demo server, or, given `api_host`, a player of that server.
    std::unique_ptr<GameProcess> StartGame(const std::filesystem::path& data, std::vector<std::string> extra = {},
                                           const std::string& api_host = {}) {
        std::vector<std::string> args{"--headless", "--lang", "en", "--data-dir", data.string(), "--automation"};
        if (api_host.empty())
            args.insert(args.begin(), "--demo");
        else
            args.insert(args.begin(), {"--api-host", api_host, "--simulated-ads"});
        args.insert(args.end(), extra.begin(), extra.end());
        auto game = std::make_unique<GameProcess>(args);
        EXPECT_TRUE(game->started());
        Idle(*game);
        return game;
    }
    static json Ask(GameProcess& game, const json& command) {
        json answer = game.ask(command.dump());
        EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        return answer;
    }
    static void Idle(GameProcess& game) { Ask(game, {{"cmd", "idle"}, {"max_seconds", 30}}); }
    static void Advance(GameProcess& game, double seconds) { Ask(game, {{"cmd", "advance"}, {"seconds", seconds}}); }
    static void Tap(GameProcess& game, json who) {
        who["cmd"] = "tap";
        Ask(game, who);
    }
    static json State(GameProcess& game, json who) {
        who["cmd"] = "state";
        return Ask(game, who);
    }
    static std::string Text(GameProcess& game, const json& who) { return State(game, who).value("plain_text", std::string()); }
    static int Credits(GameProcess& game) {
        const std::string text = Text(game, {{"tag", "qx_credit_balance"}});
        return text.empty() || text.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoi(text);
    }
    static void Quit(GameProcess& game) {
        Ask(game, {{"cmd", "quit"}});
        EXPECT_EQ(game.wait(), 0);
    }
    static std::string Log(const std::filesystem::path& data) {
        std::ifstream in(data / "log.txt");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static std::string Uid(const std::filesystem::path& data) {
        auto prefs = platform::prefs::SqlitePreferences::Open((data / "prefs.sqlite").string(), platform::null_log());
        return prefs ? (*prefs)->GetString("userUID", "") : std::string();
    }
    // The quiz started from the category, then guesses until one is wrong: the lose menu.
    static void LoseAQuizRun(GameProcess& game) {
        Tap(game, {{"tag", "category"}});
        Advance(game, 4);
        ASSERT_EQ(Ask(game, {{"cmd", "scene"}}).value("name", ""), "Game");
        for (int guess = 0; guess < 60; ++guess) {
            Tap(game, {{"tag", "button_more"}});
            Advance(game, 4);
            if (State(game, {{"tag", "lose_menu"}})["position"].value("y", -1.0) == 0.0) return;
            Advance(game, 1);
        }
        FAIL() << "no wrong guess in 60";
    }

    std::filesystem::path dir;
};

// The award of a promo code's welcome bonus is refused by the network: the server granted the
// bonus and says so, but the credits neither reach the account nor the label nor the server's
// mirror of the account.
TEST_F(AdFailuresEndToEnd, ARefusedAwardAddsNoCredits) {
    skins::server::Options options;
    options.db_path = (dir / "server.sqlite").string();
    options.log_level = platform::LogLevel::Error;
    options.demo_levers = true;
    std::filesystem::create_directories(dir);
    skins::server::Server server(options);
    ASSERT_TRUE(server.start());
    std::string code;
    {
        auto owner = StartGame(dir / "owner", {}, server.base_url());
        Tap(*owner, {{"path", "SideMenu/Grid/PromoButton"}});
        Idle(*owner);
        code = State(*owner, {{"tag", "user_promo"}}).value("value", std::string());
        Quit(*owner);
    }
    ASSERT_FALSE(code.empty());

    const auto friend_dir = dir / "friend";
    auto game = StartGame(friend_dir, {"--ad-failure", "award"}, server.base_url());
    EXPECT_EQ(game->ads()["failures"].value("award", false), true);
    Tap(*game, {{"path", "SideMenu/Grid/PromoButton"}});
    Idle(*game);
    Ask(*game, {{"cmd", "type"}, {"tag", "enter_promo_input"}, {"text", code}});
    Tap(*game, {{"tag", "enter_promo_button"}});
    Advance(*game, 1);
    EXPECT_EQ(Text(*game, {{"path", "SuccessNotification/Label"}}), "Welcome Bonus obtained for using promo-code.");
    Idle(*game);
    EXPECT_EQ(Credits(*game), 0);
    EXPECT_EQ(game->ads().value("balance", -1), 0);
    auto record = server.levers()->player(Uid(friend_dir));
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ((*record)["VcBalance"], "0");
    Quit(*game);
    EXPECT_NE(Log(friend_dir).find("credit award: award refused (simulated failure)"), std::string::npos);
}

// A real case's credits are taken by the server; the network refuses the spend: the account
// keeps them and the server keeps the debit (no "resetVcDebit"), for the next start to spend.
TEST_F(AdFailuresEndToEnd, ARefusedSpendLeavesTheServersDebit) {
    {
        auto game = StartGame(dir);
        Ask(*game, {{"cmd", "demo"}, {"lever", "credits"}, {"amount", 500}});
        Tap(*game, {{"path", "SideMenu/Grid/PromoButton"}});
        Idle(*game);
        Ask(*game, {{"cmd", "type"}, {"tag", "trade_link_input"}, {"text", "https://trade.example/offer?partner=4242&token=Tok_en-42"}});
        Tap(*game, {{"tag", "save_profile_button"}});
        Idle(*game);
        Quit(*game);
    }
    auto game = StartGame(dir);
    Ask(*game, {{"cmd", "ad_failure"}, {"operation", "spend"}});
    Tap(*game, {{"path", "SideMenu/Grid/ShopButton"}});
    Advance(*game, 2);
    Tap(*game, {{"path", kRankCases}, {"child", 0}});  // the Recruit block's first real case
    Advance(*game, 1);
    ASSERT_TRUE(State(*game, {{"path", "Sections/Shop/PreviewPart/OpenButton"}}).value("button_enabled", false));
    Ask(*game, {{"cmd", "requests"}});
    Tap(*game, {{"path", "Sections/Shop/PreviewPart/OpenButton"}});
    Advance(*game, 8);

    json player = game->player();
    const int debit = std::stoi(player.value("VcDebit", std::string("0")));
    EXPECT_GT(debit, 0);
    EXPECT_EQ(std::stoi(player.value("VcBalance", std::string("0"))), 500 - debit);
    EXPECT_EQ(game->ads().value("balance", -1), 500);
    bool opened = false, reset = false;
    const json sent = Ask(*game, {{"cmd", "requests"}});
    for (const auto& r : sent["requests"])
        for (const auto& field : r.value("form", json::array()))
            if (field[0] == "action") {
                opened = opened || field[1] == "openRealCase";
                reset = reset || field[1] == "resetVcDebit";
            }
    EXPECT_TRUE(opened);
    EXPECT_FALSE(reset);
    Quit(*game);
    EXPECT_NE(Log(dir).find("credit spend: spend refused (simulated failure)"), std::string::npos);
}

// No content for the quiz's continue (switched on from the command line): the lose menu
// offers none; content that comes too late (switched on by the automation command) the same.
TEST_F(AdFailuresEndToEnd, MissingOrLateContentMakesTheLoseMenuOfferNoContinue) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        json command;  // null: none
    };
    const Case cases[] = {
        {"no content", {"--ad-failure", "no_content:quiz_continue"}, nullptr},
        {"slow content", {}, {{"cmd", "ad_failure"}, {"operation", "slow_content"}, {"placement", "quiz_continue"}, {"seconds", 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        auto game = StartGame(dir, c.args);
        if (!c.command.is_null()) {
            json answer = Ask(*game, c.command);
            EXPECT_EQ(answer["failures"]["slow_content"].value("quiz_continue", 0.0), 600.0);
        }
        LoseAQuizRun(*game);
        Advance(*game, 2);
        EXPECT_FALSE(State(*game, {{"tag", "rewarded_ad_button"}}).value("button_enabled", true));
        EXPECT_FALSE(State(*game, {{"tag", "ad_progressbar"}}).value("active", true));
        const json counts = game->ads()["placements"]["quiz_continue"];
        EXPECT_GE(counts.value("requested", 0), 1);
        EXPECT_EQ(counts.value("ready", -1), 0);
        EXPECT_EQ(counts.value("shown", -1), 0);
        Quit(*game);
    }
}

}  // namespace
}  // namespace skins::testing
