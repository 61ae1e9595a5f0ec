// A quiz run through the real `skins` executable, against its embedded demo server and the
// simulated ad network: start from the category, judge each guess from the two prices after
// the reveal, continue once after a rewarded advertisement, and go back to the menu, whose
// best score is the server's again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../app/game_process.h"

namespace skins::testing {
namespace {

using nlohmann::json;

class QuizEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / ("skins_quiz_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Sends a command and fails the test on an error answer.
    json Ask(GameProcess& game, const json& command) {
        json answer = game.ask(command.dump());
        EXPECT_TRUE(answer.is_object() && answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
        return answer.is_object() ? answer : json::object();
    }
    void Advance(GameProcess& game, double seconds) { Ask(game, {{"cmd", "advance"}, {"seconds", seconds}}); }
    json State(GameProcess& game, const std::string& key, const std::string& who) {
        return Ask(game, {{"cmd", "state"}, {key, who}});
    }
    std::string Text(GameProcess& game, const std::string& key, const std::string& who) {
        return State(game, key, who).value("plain_text", std::string("<no text>"));
    }
    // "2,395.84" as a number.
    static double Price(std::string text) {
        std::erase(text, ',');
        return std::stod(text);
    }

    std::filesystem::path dir;
};

TEST_F(QuizEndToEnd, RunWithAContinueEndsBackOnTheMenuWithTheServersBestScore) {
    GameProcess game({"--demo", "--headless", "--data-dir", dir.string(), "--automation"});
    ASSERT_TRUE(game.started());
    Ask(game, {{"cmd", "idle"}, {"max_seconds", 20}});
    Ask(game, {{"cmd", "tap"}, {"tag", "category"}});
    Advance(game, 4);
    ASSERT_EQ(Ask(game, {{"cmd", "scene"}}).value("name", ""), "Game");

    int score = 0;
    int wrong = 0;
    for (int guess = 0; guess < 60 && wrong < 2; ++guess) {
        SCOPED_TRACE("guess " + std::to_string(guess + 1));
        ASSERT_EQ(State(game, "tag", "button_more")["scale"].value("x", 0.0), 1.0);
        const double top = Price(Text(game, "path", "Slides/picture_top/Price"));
        Ask(game, {{"cmd", "tap"}, {"tag", "button_more"}});
        Advance(game, 1.5);  // the reveal: 70 steps of a frame
        const double down = Price(Text(game, "tag", "num_for_guess"));
        const bool right = down >= top;
        Advance(game, 1.5);
        const auto clips = game.sounds();
        EXPECT_NE(std::find(clips.begin(), clips.end(), right ? "guessedTrue" : "guessedFalse"), clips.end());
        if (right) {
            ++score;
            EXPECT_EQ(Text(game, "tag", "current_score_label"), "Score: " + std::to_string(score));
            Advance(game, 2.5);
            continue;
        }
        ++wrong;
        Advance(game, 1);  // the lose menu has come (2.6 s after the tap) and counted the score up
        EXPECT_EQ(State(game, "tag", "lose_menu")["position"].value("y", -1.0), 0.0);
        EXPECT_EQ(Text(game, "tag", "lose_title"), std::to_string(score));
        if (wrong == 2) break;

        // The offer: the advertisement, its close button after its seconds, the run goes on.
        ASSERT_TRUE(State(game, "tag", "rewarded_ad_button").value("button_enabled", false));
        Ask(game, {{"cmd", "tap"}, {"tag", "rewarded_ad_button"}});
        Advance(game, 6);
        Ask(game, {{"cmd", "tap"}, {"tag", "ad_close"}});
        Advance(game, 4);
        EXPECT_EQ(State(game, "tag", "lose_menu")["position"].value("y", -1.0), 1100.0);
        EXPECT_EQ(Text(game, "tag", "current_score_label"), "Score: " + std::to_string(score));
    }
    ASSERT_EQ(wrong, 2) << "no second wrong guess in 60";
    const json continues = game.ads()["placements"]["quiz_continue"];
    EXPECT_EQ(continues.value("shown", -1), 1);
    EXPECT_EQ(continues.value("dismissed", -1), 1);

    Ask(game, {{"cmd", "tap"}, {"path", "LoseMenu/Back"}});
    Advance(game, 1);
    ASSERT_EQ(Ask(game, {{"cmd", "scene"}}).value("name", ""), "Categories");
    Ask(game, {{"cmd", "idle"}, {"max_seconds", 20}});
    // The server counted the run across the continue; the label shows its record.
    EXPECT_EQ(game.player().value("Highscore", std::string()), std::to_string(score));
    EXPECT_EQ(Text(game, "tag", "category_best_label"), std::to_string(score));
    Ask(game, {{"cmd", "quit"}});
    EXPECT_EQ(game.wait(), 0);
}

// With no advertisement to show, a wrong guess ends the run: the lose menu comes without the
// offer, and its button stays off.
TEST_F(QuizEndToEnd, WithoutContentTheLoseMenuOffersNoContinue) {
    GameProcess game({"--demo", "--headless", "--data-dir", dir.string(), "--automation", "--no-ad-content",
                      "quiz_continue"});
    ASSERT_TRUE(game.started());
    Ask(game, {{"cmd", "idle"}, {"max_seconds", 20}});
    Ask(game, {{"cmd", "tap"}, {"tag", "category"}});
    Advance(game, 4);
    ASSERT_EQ(Ask(game, {{"cmd", "scene"}}).value("name", ""), "Game");
    bool lost = false;
    for (int guess = 0; guess < 60 && !lost; ++guess) {
        const double top = Price(Text(game, "path", "Slides/picture_top/Price"));
        Ask(game, {{"cmd", "tap"}, {"tag", "button_less"}});
        Advance(game, 1.5);
        lost = Price(Text(game, "tag", "num_for_guess")) > top;
        Advance(game, lost ? 2.5 : 4);
    }
    ASSERT_TRUE(lost);
    EXPECT_EQ(State(game, "tag", "lose_menu")["position"].value("y", -1.0), 0.0);
    EXPECT_FALSE(State(game, "tag", "ad_progressbar").value("active", true));
    EXPECT_FALSE(State(game, "tag", "rewarded_ad_button").value("button_enabled", true));
    EXPECT_EQ(game.ads()["placements"]["quiz_continue"].value("ready", -1), 0);
    Ask(game, {{"cmd", "quit"}});
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace
}  // namespace skins::testing
