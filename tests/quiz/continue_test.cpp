// The rewarded continue: content shown from the lose menu and dismissed resumes the run with
// its score, up to the run's limit.

#include "quiz_fixture.h"

namespace quiz::testing {
namespace {

class QuizContinue : public QuizTest {
protected:
    // From the lose menu: the offer's button, the content, its close.
    void TakeContinue() {
        ASSERT_TRUE(AdButton()->enabled());
        Tap(Tagged("rewarded_ad_button"));
        Step();
        ASSERT_TRUE(ads->showing()) << "the content was not shown";
        Run(3);
        ASSERT_TRUE(ads->dismiss_showing());
        Run(0.5);
        WaitForButtons();
    }
};

// The continue offer says that it shows an advertisement, in both languages.
TEST_F(QuizContinue, TheContinueButtonSaysItShowsAnAdvertisement) {
    for (const char* language : {"English", "Русский"}) {
        SCOPED_TRACE(language);
        Fresh();
        SetLanguage(language);
        StartQuiz(11);
        GuessWrong();
        Run(1.5);
        EXPECT_EQ(LabelText(Tagged("rewarded_ad_button")->find_child("Label")),
                  std::string(language) == "English" ? "Watch an ad to continue" : "Продолжить после рекламы");
    }
}

TEST_F(QuizContinue, ContinueKeepsTheScoreAndPutsTheWrongSlideOnTop) {
    StartQuiz(11);
    GuessRight();
    GuessWrong();  // on (a1, a2)
    Run(1.5);
    TakeContinue();
    EXPECT_EQ(MainInGame::current_score, 1);
    EXPECT_EQ(Main::ads_already_shown, 1);
    EXPECT_EQ(TopTitle(), Title(order[2]));
    EXPECT_EQ(DownTitle(), Title(order[3]));
    EXPECT_EQ(PositionOf("lose_menu").y, MainInGame::kLoseMenuParked.y);
    EXPECT_FALSE(Tagged("fade")->active_self());
    EXPECT_EQ(ScaleOf("vs_false_symbol"), 0);
    // The bar is whole again for a later loss; the button waits for that lose menu's offer.
    auto* bar = harness->component<ui::Widget>("ad_progressbar");
    EXPECT_EQ(bar->width(), 500);
    EXPECT_EQ(bar->height(), 125);
    EXPECT_FALSE(AdButton()->enabled());
    auto continues = http->requests_to("/quiz.php", "rewarded_continue");
    ASSERT_EQ(continues.size(), 1u);
    EXPECT_EQ(continues[0].field_names(), (std::vector<std::string>{"action", "UID", "code"}));
    // A new placement is asked for after the dismissal.
    EXPECT_EQ(ads->count("create_placement quiz_continue"), 2u);
    // The run goes on: a right guess counts from the kept score.
    GuessRight();
    EXPECT_EQ(MainInGame::current_score, 2);
}

TEST_F(QuizContinue, ContinueOnTheLastCoupleOfABatchUsesThePrefetchedBatch) {
    StartQuiz(11);
    for (int k = 0; k < 4; ++k) GuessRight();
    ASSERT_EQ(TopTitle(), Title(order[4]));
    GuessWrong();  // on (a4, a5)
    Run(1.5);
    TakeContinue();
    EXPECT_EQ(TopTitle(), Title(order[5]));
    EXPECT_EQ(DownTitle(), Title(order[6]));
    EXPECT_EQ(MainInGame::current_score, 4);
}

TEST_F(QuizContinue, RunAllowsAsManyContinuesAsTheLimit) {
    StartQuiz(11);  // the settings allow two
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        GuessWrong();
        Run(1.5);
        EXPECT_TRUE(Tagged("ad_progressbar")->active_self());
        TakeContinue();
    }
    EXPECT_EQ(Main::ads_already_shown, 2);
    GuessWrong();
    Run(1.5);
    EXPECT_FALSE(Tagged("ad_progressbar")->active_self());
    EXPECT_FALSE(AdButton()->enabled());
    Tap(Tagged("rewarded_ad_button"));
    Step();
    EXPECT_FALSE(ads->showing());
}

// No new content by the next loss: that lose menu makes no offer, and a tap on the button
// shows and grants nothing.
TEST_F(QuizContinue, TapBeforeTheContentIsReadyShowsNothing) {
    StartQuiz(11);
    GuessWrong();
    Run(1.5);
    ads->set_ready_follows("quiz_continue", false);
    TakeContinue();
    GuessWrong();
    Run(1.5);
    EXPECT_FALSE(AdButton()->enabled());
    EXPECT_FALSE(Tagged("ad_progressbar")->active_self());
    Tap(Tagged("rewarded_ad_button"));
    Step();
    EXPECT_FALSE(ads->showing());
    EXPECT_EQ(Main::ads_already_shown, 1);
    EXPECT_EQ(PositionOf("lose_menu").y, 0);
}

}  // namespace
}  // namespace quiz::testing
