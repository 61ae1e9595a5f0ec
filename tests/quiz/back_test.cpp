// The way out of a run: the back control in the top corner leads to the menu at any time,
// also while a batch is awaited, and what arrives after it changes nothing.

#include "quiz_fixture.h"

namespace quiz::testing {
namespace {

class QuizBack : public QuizTest {
protected:
    SceneObject* Back() const { return At("QuitButton"); }
    // A tap where the player sees the back control: whatever is topmost there takes it.
    void TapBackOnScreen() {
        ASSERT_NE(Back(), nullptr) << "no back control";
        const ui::Rect r = Back()->get_component<ui::Widget>()->bounds();
        SceneObject* hit = ui::hit_test(harness->scene(), r.center_x(), r.center_y());
        ASSERT_EQ(hit, Back()) << "the back control is covered";
        Tap(hit);
    }
};

TEST_F(QuizBack, TheBackControlLeadsToTheMenuInBothLanguages) {
    for (const char* language : {"English", "Русский"}) {
        SCOPED_TRACE(language);
        Fresh();
        SetLanguage(language);
        StartQuiz(11);
        ASSERT_NE(Back(), nullptr);
        EXPECT_EQ(LabelText(Back()->find_child("Label")), std::string(language) == "English" ? "Menu" : "Меню");
        // In the top corner, inside the canvas.
        const ui::Rect r = Back()->get_component<ui::Widget>()->bounds();
        EXPECT_LT(r.center_x(), -700);
        EXPECT_GT(r.center_y(), 400);
        EXPECT_TRUE(ui::Rect::canvas().contains(r.left, r.bottom) && ui::Rect::canvas().contains(r.right, r.top));
        TapBackOnScreen();
        Run(1);
        EXPECT_EQ(SceneName(), "Categories");
    }
}

// Esc leaves the run as the back control does.
TEST_F(QuizBack, EscapeLeadsToTheMenu) {
    StartQuiz(11);
    ui::press_key(*runtime, ui::Key::Escape);
    Run(1);
    EXPECT_EQ(SceneName(), "Categories");
}

// A guess tapped while the way out fades: no reveal, no point, no event.
TEST_F(QuizBack, AGuessTappedAfterLeavingChangesNothing) {
    StartQuiz(11);
    TapBackOnScreen();
    Tap(Tagged(RightIsMore() ? "button_more" : "button_less"));
    Run(0.2);
    EXPECT_FALSE(Tagged("num_for_guess")->active_self());
    EXPECT_EQ(ScaleOf("button_more"), 1);
    EXPECT_EQ(MainInGame::current_score, 0);
    Run(1);
    EXPECT_EQ(SceneName(), "Categories");
    EXPECT_TRUE(http->requests_to("/quiz.php", "guess").empty());
}

// A guess revealed while the player leaves: no point, no best score stored, no event sent,
// and no lose menu.
TEST_F(QuizBack, AGuessAnsweredAfterLeavingChangesNothing) {
    StartQuiz(11);
    const int best = Main::highscore;
    const int stored = prefs->GetInt("highscore", -1);
    const std::size_t sent = http->requests_to("/quiz.php", "guess").size();
    Tap(Tagged(RightIsMore() ? "button_more" : "button_less"));
    TapBackOnScreen();
    Run(0.2);  // the reveal ends during the way out
    EXPECT_EQ(MainInGame::current_score, 0);
    EXPECT_EQ(Main::highscore, best);
    EXPECT_EQ(http->requests_to("/quiz.php", "guess").size(), sent);
    Run(1);
    EXPECT_EQ(SceneName(), "Categories");
    EXPECT_EQ(prefs->GetInt("highscore", -1), stored);
}

// A batch that hangs keeps the couple waiting under the dimmer: the back control still takes
// the tap, and the late batch changes nothing.
TEST_F(QuizBack, AHangingBatchDoesNotKeepThePlayerOnTheQuiz) {
    order = InitSlides::Shuffle(11, kMillisecond);
    ScriptAllButBatches(11);
    http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(0))));
    http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(5))).delayed_polls(60 * 20));
    OpenMenu();
    TapCategory();
    Run(1);
    WaitForButtons();
    for (int k = 0; k < 4; ++k) GuessRight();
    Guess(RightIsMore());  // the next couple waits for the batch
    Run(1);
    ASSERT_TRUE(LoadNextSlides::Loading());
    TapBackOnScreen();
    Run(1);
    EXPECT_EQ(SceneName(), "Categories");
    Run(20);  // the batch's answer would have come by now
    EXPECT_EQ(SceneName(), "Categories");
}

}  // namespace
}  // namespace quiz::testing
