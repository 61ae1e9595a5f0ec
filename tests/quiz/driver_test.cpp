// The quiz driven through the automation driver, as QA drives it, against the scripted
// server: one start per tap burst, the guess buttons hidden under the win menu, and the
// rewarded continue taken only inside its lose menu's offer.

#include <nlohmann/json.hpp>

#include "automation.h"
#include "quiz/continue_ad.h"
#include "quiz_fixture.h"

namespace quiz::testing {
namespace {

using nlohmann::json;

class QuizDriver : public QuizTest {
protected:
    void Drive() {
        skins::app::AutomationHooks hooks;
        hooks.frame = [this] { runtime->frame(); };
        driver = std::make_unique<skins::app::AutomationDriver>(*runtime, harness->clock(), std::move(hooks));
    }
    json Send(const json& command) { return driver->handle(command); }
    json Tap(const std::string& tag, bool force = false) {
        json command{{"cmd", "tap"}, {"tag", tag}};
        if (force) command["force"] = true;
        return Send(command);
    }
    void Advance(double seconds) { ASSERT_TRUE(Send({{"cmd", "advance"}, {"seconds", seconds}})["ok"]); }
    double Scale(const std::string& tag) { return Send({{"cmd", "state"}, {"tag", tag}})["scale"]["x"].get<double>(); }
    // Until both guess buttons stand at size 1 (at most 6 s).
    void AwaitButtons() {
        for (int i = 0; i < 60 && !(Scale("button_more") == 1 && Scale("button_less") == 1); ++i) Advance(0.1);
        ASSERT_EQ(Scale("button_more"), 1) << "the guess buttons never came back";
    }
    const char* RightButton() const { return RightIsMore() ? "button_more" : "button_less"; }
    const char* WrongButton() const { return RightIsMore() ? "button_less" : "button_more"; }
    std::size_t Guesses() const { return http->requests_to("/quiz.php", "guess").size(); }

    std::unique_ptr<skins::app::AutomationDriver> driver;
};

TEST_F(QuizDriver, TwoTapsOnTheCategoryStartOneRun) {
    ScriptQuiz(11);
    OpenMenu();
    Drive();
    EXPECT_TRUE(Tap("category")["ok"]);
    // No frame between: the dimmer the first tap raised is on top, as for a finger.
    json second = Tap("category");
    EXPECT_FALSE(second["ok"]);
    EXPECT_EQ(second["reason"], "covered");
    // Delivered past the dimmer, the tap finds the start still running and starts nothing.
    EXPECT_TRUE(Tap("category", true)["ok"]);
    Advance(2);
    ASSERT_EQ(SceneName(), "Game");
    EXPECT_EQ(http->requests_to("/getValue.php").size(), 1u);
    EXPECT_EQ(SlidesSent(), std::vector<std::string>{Joined(Batch(0))});
    AwaitButtons();
    EXPECT_EQ(TopTitle(), Title(order[0]));
    EXPECT_EQ(DownTitle(), Title(order[1]));
}

TEST_F(QuizDriver, UnderTheWinMenuTheGuessButtonsStayHiddenAndTakeNoGuess) {
    StartQuiz(11);  // nine right guesses use up the full batches
    Drive();
    Advance(1);  // the quiz scene's dimmer has gone
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE("right guess " + std::to_string(k));
        ASSERT_TRUE(Tap(RightButton())["ok"]);
        Advance(3);
        if (k < 9) AwaitButtons();
    }
    Advance(2);  // well past the 0.6 s after which a couple's buttons grow
    ASSERT_EQ(Send({{"cmd", "state"}, {"tag", "win_menu"}})["position"]["y"], 0);
    EXPECT_EQ(Scale("button_more"), 0);
    EXPECT_EQ(Scale("button_less"), 0);
    const std::size_t guesses = Guesses();
    const int score = MainInGame::current_score;
    EXPECT_FALSE(Tap("button_more")["ok"]);  // at size 0 under the menu: nothing to tap
    EXPECT_TRUE(Tap("button_less", true)["ok"]);
    Advance(3);
    EXPECT_EQ(Guesses(), guesses);
    EXPECT_EQ(MainInGame::current_score, score);
    EXPECT_EQ(Scale("button_less"), 0);
}

TEST_F(QuizDriver, TheContinueIsTakenOnlyInsideItsLoseMenusOffer) {
    StartQuiz(11);
    Drive();
    Advance(1);  // the quiz scene's dimmer has gone
    ASSERT_TRUE(Tap(WrongButton())["ok"]);
    Advance(4);  // the lose menu comes and its offer runs
    ASSERT_TRUE(Send({{"cmd", "state"}, {"tag", "rewarded_ad_button"}})["button_enabled"]);
    ASSERT_TRUE(Tap("rewarded_ad_button")["ok"]);
    ASSERT_TRUE(ads->showing());
    // A second tap while the advertisement is on shows nothing more.
    Tap("rewarded_ad_button", true);
    Advance(1);
    ASSERT_TRUE(ads->dismiss_showing());
    Advance(4);  // the run goes on
    AwaitButtons();
    EXPECT_EQ(http->requests_to("/quiz.php", "rewarded_continue").size(), 1u);

    // Waiting for a guess, outside any offer: the button is off and a tap shows nothing.
    EXPECT_FALSE(Send({{"cmd", "state"}, {"tag", "rewarded_ad_button"}})["button_enabled"]);
    Tap("rewarded_ad_button", true);
    Advance(1);
    EXPECT_FALSE(ads->showing());
    // Content shown and dismissed outside an offer (a stray show) grants nothing.
    ASSERT_TRUE(QuizContinueAd::quizPlacement);
    QuizContinueAd::quizPlacement->show_content();
    Advance(0.5);
    ASSERT_TRUE(ads->showing()) << "the stray show did not happen";
    ASSERT_TRUE(ads->dismiss_showing());
    Advance(3);
    EXPECT_EQ(http->requests_to("/quiz.php", "rewarded_continue").size(), 1u);
    EXPECT_EQ(Main::ads_already_shown, 1);
    EXPECT_EQ(Scale("button_more"), 1);
    EXPECT_NE(PositionOf("lose_menu").y, 0);
}

}  // namespace
}  // namespace quiz::testing
