// The QA commands through the real executable: levers on the embedded demo server that the
// game's next request sees, their refusals, and two players with their own credits against
// one server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "game_process.h"
#include "platform/ads/credit_store.h"
#include "platform/prefs/prefs.h"
#include "server/demo_levers.h"
#include "server/server.h"

namespace skins::testing {
namespace {

using nlohmann::json;

// Changes server state through the `demo` commands, called levers here, and compares what the
// server then holds with what the game shows, plays and copies. A player is a data folder under
// `dir`: starting again with the same folder continues that player, and a new folder name gives a
// new one. A process must have ended through `wait` before another uses its folder. Most checks go
// through the helpers of `GameProcess`, and raw JSON lines serve where a command has to be
// malformed or replayed exactly.
class QaTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("skins_qa_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // `player` is only a folder name, so two calls with the same name describe the same player's
    // earlier and later runs.
    std::vector<std::string> demo_args(const std::string& player = "p1") {
        return {"--demo", "--headless", "--automation", "--data-dir", (dir / player).string()};
    }
    static constexpr const char* kBalance = "TopBar/Balance";

    std::filesystem::path dir;
};

TEST_F(QaTest, LeversShowInTheGamesNextRequestNotBefore) {
    std::string moved_clock;
    {
        GameProcess game(demo_args());
        ASSERT_TRUE(game.idle(20).value("idle", false));
        ASSERT_EQ(game.label(kBalance), "$ 25");
        json given = game.give_money(100.5);
        ASSERT_TRUE(given.value("ok", false)) << given.dump();
        // The lever's answer already carries the server's new state: 25 + 100.5 = 125.50. The
        // label on screen keeps the old amount until the game fetches the user again.
        EXPECT_EQ(given["player"]["Balance"], "125.50");
        // `Code` is the half of the stored identity that goes with the UID, so the lever must keep
        // it out of its answers.
        EXPECT_FALSE(given["player"].contains("Code"));
        ASSERT_TRUE(game.give_experience(60).value("ok", false));
        // Nothing on screen changes by itself.
        game.idle(2);
        EXPECT_EQ(game.label(kBalance), "$ 25");
        // `player()` reads the server, so the 60 points of experience count here, while the label
        // checked just above still shows what the game had fetched.
        EXPECT_EQ(game.player()["Rank"]["Title_en"], "Private");
        EXPECT_EQ(game.base_url().rfind("http://127.0.0.1:", 0), 0u);
        // Moves the clock two days ahead, 172800 seconds, and keeps the time the server reports
        // for the comparison after the restart.
        moved_clock = game.move_server_clock(2 * 86400).value("clock", std::string());
        // The first process has to be gone before the second one opens the same data folder, hence
        // the inner block and the exit code check.
        EXPECT_EQ(game.wait(), 0);
    }
    // The next start fetches the user: the server's new state is what it shows.
    GameProcess again(demo_args());
    ASSERT_TRUE(again.idle(20).value("idle", false));
    EXPECT_EQ(again.label(kBalance), "$ 125.50");
    // The demo clock goes on from the moves of the earlier run ("YYYY-MM-DD hh:mm:ss" sorts
    // as time): the times the database holds are never in its future.
    EXPECT_GE(again.demo("server").value("clock", std::string()), moved_clock);
    EXPECT_EQ(again.wait(), 0);
}

TEST_F(QaTest, ACopyAndItsClickAreObserved) {
    GameProcess game(demo_args());
    ASSERT_TRUE(game.idle(20).value("idle", false));
    game.sounds();  // whatever the start played
    ASSERT_TRUE(game.ask(R"({"cmd":"tap","path":"SideMenu/Grid/PromoButton"})").value("ok", false));
    game.idle();
    // Reading the sounds also empties the list. As the start's clips were taken above, exactly one
    // click from this tap remains.
    EXPECT_EQ(game.sounds(), std::vector<std::string>{"click"});
    ASSERT_TRUE(game.ask(R"({"cmd":"tap","path":"Sections/Promo/PromoCodes/CopyButton"})").value("ok", false));
    game.idle();
    // The player's own promo code, as the server knows it.
    EXPECT_EQ(game.clipboard(), game.player()["Promo"].get<std::string>());
    EXPECT_TRUE(game.sounds().empty());  // the copy is silent, and the click was taken

    EXPECT_EQ(game.wait(), 0);
}

TEST_F(QaTest, BadLeversAreErrorsAndChangeNothing) {
    GameProcess game(demo_args());
    ASSERT_TRUE(game.idle(20).value("idle", false));
    json before = game.player();
    // Without this check two failed reads could compare equal at the end and hide a change.
    ASSERT_TRUE(before.is_object());
    // Covers a missing or unknown lever, missing, negative and over-precise amounts, values
    // outside the known sets, a count of zero and a percentage above 100. The clock may only move
    // forward, so zero seconds is refused as well as -60.
    const char* bad[] = {
        R"({"cmd":"demo"})",
        R"({"cmd":"demo","lever":"jackpot"})",
        R"({"cmd":"demo","lever":"money"})",
        R"({"cmd":"demo","lever":"money","amount":-5})",
        R"({"cmd":"demo","lever":"money","amount":"1.234"})",
        R"({"cmd":"demo","lever":"money","amount":"ten"})",
        R"({"cmd":"demo","lever":"credits","amount":2.5})",
        R"({"cmd":"demo","lever":"experience","amount":-1})",
        R"({"cmd":"demo","lever":"skin","skin_id":123456})",
        R"({"cmd":"demo","lever":"skin","rarity":"golden"})",
        R"({"cmd":"demo","lever":"withdrawals","status":"LOST"})",
        R"({"cmd":"demo","lever":"withdrawals","status":"CREATED","count":0})",
        R"({"cmd":"demo","lever":"problem_chance","percent":150})",
        R"({"cmd":"demo","lever":"clock","seconds":-60})",
        R"({"cmd":"demo","lever":"clock","seconds":0})",
    };
    // The clock belongs to the server and not to the player, so it is noted separately from
    // `before`.
    std::string clock = game.demo("server").value("clock", std::string());
    for (const char* line : bad) {
        json a = game.ask(std::string(line));
        EXPECT_FALSE(a.value("ok", true)) << line << " -> " << a.dump();
        EXPECT_FALSE(a.value("error", std::string()).empty()) << line;
    }
    EXPECT_EQ(game.player(), before);
    EXPECT_EQ(game.demo("server").value("clock", std::string()), clock);
    // The refused 150 must leave the setting at 10; the fallback of -1 makes a missing field fail.
    EXPECT_EQ(game.demo("server").value("problem_percent", -1), 10);
    // The session goes on.
    EXPECT_TRUE(game.give_skin({{"kind", "Knife"}}).value("ok", false));
    // The server sends counts as texts, so one skin is "1" and not the number 1.
    EXPECT_EQ(game.player()["Skins"], "1");
    EXPECT_EQ(game.wait(), 0);
}

TEST_F(QaTest, WithoutDemoTheLeversAreRefusedAndTheAdNetworkIsOptional) {
    // A server nobody listens on: the game starts anyway, its requests fail.
    std::vector<std::string> args = {"--api-host", "http://127.0.0.1:9/skins/api/", "--headless", "--automation",
                                     "--data-dir", (dir / "p").string()};
    {
        GameProcess game(args);
        for (const char* lever : {"money", "player", "clock", "server"}) {
            // Both arguments go to every lever, so `money` and `clock` have what they need and the
            // refusal can only come from the missing demo server. The error has to name the option
            // that would help.
            json a = game.demo(lever, {{"amount", 1}, {"seconds", 1}});
            EXPECT_FALSE(a.value("ok", true)) << lever;
            EXPECT_NE(a.value("error", std::string()).find("--demo"), std::string::npos) << a.dump();
        }
        // The ad command needs a simulated network, which this run lacks, while the sounds below
        // are available in any automation session.
        EXPECT_FALSE(game.ads().value("ok", true));
        EXPECT_TRUE(game.ask(R"({"cmd":"sounds"})").value("ok", false));
        EXPECT_EQ(game.wait(), 0);
    }
    // The same folder and the same unreachable host, with one option more: the ad account works
    // without the demo server.
    args.push_back("--simulated-ads");
    GameProcess game(args);
    json ads = game.ads();
    EXPECT_TRUE(ads.value("ok", false)) << ads.dump();
    // The fallback of -1 tells an empty account, which reports 0, from an answer without a
    // balance.
    EXPECT_EQ(ads.value("balance", -1), 0);
    EXPECT_EQ(game.wait(), 0);
}

TEST_F(QaTest, TwoPlayersAgainstOneServerKeepTheirOwnCredits) {
    // The server runs inside the test process, so that its levers can be asked directly at the end
    // which players it knows.
    skins::server::Options options;
    options.db_path = (dir / "server.sqlite").string();
    options.log_level = platform::LogLevel::Error;
    options.demo_levers = true;
    // `SetUp` only removes the folder, so it has to be made here before the server is given a
    // database path inside it.
    std::filesystem::create_directories(dir);
    skins::server::Server server(options);
    ASSERT_TRUE(server.start());
    // There is no `--demo` here: both games talk to the shared server, while the simulated ad
    // network keeps its credits in each player's own folder.
    auto args = [&](const char* player) {
        return std::vector<std::string>{"--api-host", server.base_url(), "--simulated-ads", "--headless",
                                        "--automation", "--data-dir", (dir / player).string()};
    };
    // The first player has played before (a new player's account starts empty) and has
    // earned credits since; the second is new.
    {
        GameProcess first(args("a"));
        ASSERT_TRUE(first.idle(20).value("idle", false));
        ASSERT_EQ(first.wait(), 0);
        // The store is opened only after the game has ended, and it closes with this block before
        // the game starts again, so the two never hold the file together. The 300 credits go
        // straight into the account without passing the server.
        auto account = platform::ads::CreditStore::open((dir / "a" / "ads.sqlite").string(), "credits");
        ASSERT_TRUE(account) << account.error();
        ASSERT_TRUE((*account)->award(300, "earlier"));
    }
    // Both games run at the same time, so a mix-up of their credits on the shared server would
    // show in the balances below.
    GameProcess a(args("a")), b(args("b"));
    ASSERT_TRUE(a.idle(20).value("idle", false));
    ASSERT_TRUE(b.idle(20).value("idle", false));
    EXPECT_EQ(a.ads().value("balance", -1), 300);
    EXPECT_EQ(b.ads().value("balance", -1), 0);
    // Each shows its own account's balance.
    EXPECT_EQ(a.ask(R"({"cmd":"state","tag":"qx_credit_balance"})").value("plain_text", ""), "300");
    EXPECT_EQ(b.ask(R"({"cmd":"state","tag":"qx_credit_balance"})").value("plain_text", ""), "0");
    EXPECT_EQ(a.label(kBalance), "$ 25");
    EXPECT_EQ(b.label(kBalance), "$ 25");
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);

    // Two players of one server: each data folder holds its own identity.
    auto uid = [&](const char* player) {
        // Called after both games have ended. Preferences that cannot be opened give an empty
        // text, which the checks for empty identities below turn into a failure.
        auto prefs = platform::prefs::SqlitePreferences::Open((dir / player / "prefs.sqlite").string(), platform::null_log());
        return prefs ? (*prefs)->GetString("userUID", "") : std::string();
    };
    std::string ua = uid("a"), ub = uid("b");
    ASSERT_FALSE(ua.empty());
    ASSERT_FALSE(ub.empty());
    EXPECT_NE(ua, ub);
    // The identities stored on disk must also be accounts of this server, not just two different
    // texts.
    EXPECT_TRUE(server.levers()->player(ua));
    EXPECT_TRUE(server.levers()->player(ub));
}

// The texts of the labels on screen, by path; the player's own promo code differs from player
// to player and is left out.
std::map<std::string, std::string> screen_texts(GameProcess& game) {
    std::map<std::string, std::string> texts;
    // Only active objects are listed, so texts in hidden sections do not take part in the
    // comparison.
    json tree = game.ask(R"({"cmd":"tree","active_only":true})")["tree"];
    // The function calls itself for the children, which a lambda held in `auto` could not do by
    // its own name; `std::function` gives it one.
    std::function<void(const json&, const std::string&)> walk = [&](const json& node, const std::string& path) {
        for (const json& child : node.value("children", json::array())) {
            std::string p = path.empty() ? child["name"].get<std::string>() : path + "/" + child["name"].get<std::string>();
            // `continue` skips the whole subtree, because the children are walked only further
            // down.
            if (p.find("UserPromo") != std::string::npos) continue;
            // Siblings may share a name and therefore a path. Appending keeps them all in tree
            // order: texts "A" and "B" under one path become "A|B|", where an assignment would
            // keep only the last.
            if (child.contains("text")) texts[p] += child["text"].get<std::string>() + "|";
            walk(child, p);
        }
    };
    // The empty path leaves out the root's name, so paths begin with its children, as in
    // "TopBar/Balance".
    walk(tree, "");
    return texts;
}

TEST_F(QaTest, ARecordedSessionReplaysToTheSameScreenAndRequests) {
    std::string file = (dir / "session.txt").string();
    json recorded_requests;
    std::map<std::string, std::string> recorded_screen;
    {
        auto args = demo_args("recorded");
        args.insert(args.end(), {"--record", file});
        GameProcess game(args);
        // The steps mix waiting, taps by path and by position, typing, a slider and a fixed
        // advance of time, so the recording has to carry several kinds of command. Each must
        // succeed, or the replay would be compared with a broken session.
        for (const char* line : {
                 R"({"cmd":"idle","max_seconds":20})",
                 R"({"cmd":"tap","path":"SideMenu/Grid/PromoButton"})",
                 R"({"cmd":"idle"})",
                 R"({"cmd":"type","path":"Sections/Promo/PromoCodes/EnterPromoInput","text":"NOSUCHCODE"})",
                 R"({"cmd":"tap","path":"Sections/Promo/PromoCodes/EnterButton"})",
                 R"({"cmd":"idle"})",
                 R"({"cmd":"tap","path":"SideMenu/Grid/ShopButton"})",
                 R"({"cmd":"idle"})",
                 R"({"cmd":"tap","x":0,"y":0})",
                 R"({"cmd":"idle"})",
                 R"({"cmd":"tap","path":"SideMenu/Grid/RouletteButton"})",
                 R"({"cmd":"idle"})",
                 R"({"cmd":"slider","path":"Sections/Roulette/SliderBackground","value":0.5})",
                 R"({"cmd":"advance","seconds":1})",
             }) {
            json a = game.ask(line);
            ASSERT_TRUE(a.value("ok", false)) << line << " -> " << a.dump();
        }
        // Screen and requests are read while the game still runs, after the last step; the replay
        // is read at the same point.
        recorded_screen = screen_texts(game);
        recorded_requests = game.ask(R"({"cmd":"requests"})")["requests"];
        EXPECT_EQ(game.wait(), 0);
    }
    // The session asked the server for more than the start does.
    ASSERT_NE(recorded_requests.dump().find("NOSUCHCODE"), std::string::npos) << recorded_requests.dump();
    // Shows that the tap on the shop button really led to a request, so equal request lists below
    // mean more than two equal starts.
    ASSERT_NE(recorded_requests.dump().find("shop.php"), std::string::npos);

    // A new player of a fresh demo: the state the recording started from.
    GameProcess replay(demo_args("replayed"));
    // The recording process has ended by now, so the file is complete when it is read.
    std::ifstream in(file);
    int commands = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with '#' are not commands and are not sent.
        if (line.empty() || line[0] == '#') continue;
        json a = replay.ask(line);
        EXPECT_TRUE(a.value("ok", false)) << line << " -> " << a.dump();
        ++commands;
    }
    // The file need not hold one line for each of the fourteen commands sent above. The lower
    // bound only keeps an empty or nearly empty recording from passing.
    EXPECT_GE(commands, 6);
    // Comparing the maps checks the paths as well as the texts, so a label that is missing or
    // extra on either side fails too.
    EXPECT_EQ(screen_texts(replay), recorded_screen);
    EXPECT_EQ(replay.ask(R"({"cmd":"requests"})")["requests"], recorded_requests);
    EXPECT_EQ(replay.wait(), 0);
}

}  // namespace
}  // namespace skins::testing
