// Guesses: the reveal, judging, the score and the best score, the events sent, and the lose
// menu with its revenue and its timed continue offer.

#include "quiz_fixture.h"

namespace quiz::testing {
namespace {

// Adds nothing to the fixture; the separate type only gives these tests their own suite name.
class QuizGuess : public QuizTest {};

// Each case plays one guess from a fresh start and follows it from tap to outcome. An equal price
// is right for both buttons, so "10" against 10 passes with more and with less.
TEST_F(QuizGuess, GuessIsJudgedAgainstTheHiddenPrice) {
    struct Case {
        const char* down;  // the top slide costs 10
        bool more;
        bool right;
        const char* revealed;
    } cases[] = {
        {"12", true, true, "12.00"},  {"12", false, false, "12.00"}, {"8", true, false, "8.00"},
        {"8", false, true, "8.00"},   {"10", true, true, "10.00"},   {"10", false, true, "10.00"},
        {"0", false, true, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.down) + (c.more ? " more" : " less"));
        // The check below for exactly one guess request holds only if nothing is left over from
        // the previous case.
        Fresh();
        // The order is worked out before the start because prices are keyed by slide identifier:
        // order[0] is the slide that will stand on top, order[1] the one with the hidden price.
        order = InitSlides::Shuffle(11, kMillisecond);
        prices[order[0]] = "10";
        prices[order[1]] = c.down;
        StartQuiz(11);
        EXPECT_FALSE(Tagged("num_for_guess")->active_self());
        Tap(Tagged(c.more ? "button_more" : "button_less"));
        // Both buttons are at size 0 straight after the tap, with no time run in between.
        EXPECT_EQ(ScaleOf("button_more"), 0);
        EXPECT_EQ(ScaleOf("button_less"), 0);
        // A tap on a button at size 0 does nothing: the reveal runs once.
        Tap(Tagged(c.more ? "button_less" : "button_more"));
        Run(0.5);
        EXPECT_TRUE(Tagged("num_for_guess")->active_self());
        Run(1);  // 70 steps of at least a frame each
        EXPECT_EQ(HiddenPrice(), c.revealed);
        Run(0.6);  // the mark has grown
        EXPECT_EQ(MainInGame::current_score, c.right ? 1 : 0);
        auto guesses = http->requests_to("/quiz.php", "guess");
        // Two taps were made, so a single request shows that the second one was ignored.
        ASSERT_EQ(guesses.size(), 1u);
        EXPECT_EQ(guesses[0].field("guessed"), c.right ? "true" : "false");
        EXPECT_GT(ScaleOf(c.right ? "vs_true_symbol" : "vs_false_symbol"), 0.5);
        EXPECT_EQ(ScaleOf(c.right ? "vs_false_symbol" : "vs_true_symbol"), 0);
        // This makes 3.5 s since the tap: by now a wrong guess has brought the lose menu to y 0,
        // while a right one has left it parked.
        Run(1.4);
        EXPECT_EQ(PositionOf("lose_menu").y, c.right ? MainInGame::kLoseMenuParked.y : 0);
    }
}

TEST_F(QuizGuess, RussianRevealCountsUpInRoubles) {
    order = InitSlides::Shuffle(11, kMillisecond);
    prices[order[0]] = "1";
    prices[order[1]] = "1000";
    SetLanguage("Русский");
    StartQuiz(11);
    Tap(Tagged("button_more"));
    Run(0.25);
    // Mid-way the running value is shown in the same format.
    const std::string mid = HiddenPrice();
    // Anything but "0" shows the count has begun, and the comma that it already uses the Russian
    // decimal sign.
    EXPECT_NE(mid, "0");
    EXPECT_NE(mid.find(','), std::string::npos) << mid;
    Run(1.5);
    // 1000 dollars come out at 65.4 roubles each, with a no-break space between the thousands. The
    // lose menu's revenue test expects a different rate, 75.
    EXPECT_EQ(HiddenPrice(), "65\u00A0400,00");
    EXPECT_EQ(MainInGame::current_score, 1);
}

TEST_F(QuizGuess, PassingTheBestScoreRaisesItEverywhereAndEachEventCarriesIt) {
    ScriptQuiz(11, shell::testing::user_json("u-1", "c0de-secret", R"("Highscore":"1")"));
    OpenMenu();
    TapCategory();
    Run(1);
    WaitForButtons();
    EXPECT_EQ(LabelText(Tagged("best_score_label")), "Highscore: 1");
    EXPECT_EQ(LabelText(Tagged("current_score_label")), "Score: 0");
    // This guess only equals the record of 1, so the label must not move; the next two pass it.
    GuessRight();
    EXPECT_EQ(LabelText(Tagged("current_score_label")), "Score: 1");
    EXPECT_EQ(LabelText(Tagged("best_score_label")), "Highscore: 1");
    GuessRight();
    GuessRight();
    EXPECT_EQ(LabelText(Tagged("best_score_label")), "Highscore: 3");
    EXPECT_EQ(Main::highscore, 3);
    // The default of -1 tells a value that was never stored from a real score.
    EXPECT_EQ(prefs->GetInt("highscore", -1), 3);
    auto guesses = http->requests_to("/quiz.php", "guess");
    ASSERT_EQ(guesses.size(), 3u);
    EXPECT_EQ(guesses[0].field_names(), (std::vector<std::string>{"action", "guessed", "UID", "code", "highscore"}));
    EXPECT_EQ(guesses[0].field("UID"), "u-1");
    EXPECT_EQ(guesses[0].field("code"), "c0de-secret");
    EXPECT_EQ(guesses[0].field("highscore"), "1");
    // The request carries the record as already raised by its own guess: the second right guess
    // sends 2, not 1.
    EXPECT_EQ(guesses[1].field("highscore"), "2");
    EXPECT_EQ(guesses[2].field("highscore"), "3");
}

// Experience is 5 a point and money 1 dollar a point, so a score of 7 gives 35 EXP and $ 7, or 7 *
// 75 = 525 roubles.
TEST_F(QuizGuess, LoseMenuShowsTheRevenueOfTheRun) {
    struct Case {
        const char* language;
        int score;
        std::string exp, money;
    } cases[] = {
        {"English", 0, "+0 EXP", "+$ 0"},
        {"English", 7, "+35 EXP", "+$ 7"},
        {"Русский", 0, "+0 EXP", "+0 RUB"},
        {"Русский", 7, "+35 EXP", "+525 RUB"},  // the fetched rate, 75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.score));
        Fresh();
        SetLanguage(c.language);
        StartQuiz(11);
        // Written directly to save playing seven right guesses. The wrong guess that follows must
        // leave it unchanged, which the lose_title check confirms.
        MainInGame::current_score = c.score;
        GuessWrong();
        Run(1.5);
        EXPECT_EQ(LabelText(Tagged("revenue_exp")), c.exp);
        EXPECT_EQ(LabelText(Tagged("revenue_money")), c.money);
        EXPECT_EQ(LabelText(Tagged("lose_title")), std::to_string(c.score));
        EXPECT_EQ(PositionOf("lose_menu").y, 0);
        EXPECT_NEAR(FadeAlpha(), 1, 1e-4);
    }
}

// The offer runs only with continues left and content ready; it lasts 8 s, after which a tap
// on the button (through its onClick) shows nothing.
TEST_F(QuizGuess, ContinueOfferFollowsTheLimitAndTheContent) {
    struct Case {
        const char* videos;
        bool content;
        bool offered;
    } cases[] = {{"0", true, false}, {"2", true, true}, {"2", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("limit ") + c.videos + (c.content ? " with content" : " without content"));
        Fresh();
        // Set before the menu opens, so that the run's requests for content already meet it.
        ads->set_fill("quiz_continue", c.content);
        ScriptQuiz(11, shell::testing::user_json(), shell::testing::settings_json(c.videos));
        OpenMenu();
        TapCategory();
        Run(1);
        WaitForButtons();
        // Fails only when the button is on in a case with no offer due; an offered case passes
        // here with the button in either state.
        EXPECT_FALSE(AdButton()->enabled() && !c.offered) << "content-ready enabled the button beyond the limit";
        GuessWrong();
        Run(1.5);
        EXPECT_EQ(Tagged("ad_progressbar")->active_self(), c.offered);
        EXPECT_EQ(AdButton()->enabled(), c.offered);
        if (!c.offered) {
            Tap(Tagged("rewarded_ad_button"));
            EXPECT_EQ(ads->count("show_content quiz_continue"), 0u);
            continue;
        }
        Run(5);  // the bar started about 1.4 s ago
        EXPECT_TRUE(AdButton()->enabled());
        // About 1.4 + 5 + 2.2 = 8.6 s into the offer, just past its 8 s; the check before it fell
        // at about 6.4 s.
        Run(2.2);
        EXPECT_FALSE(AdButton()->enabled());
        Tap(Tagged("rewarded_ad_button"));
        Step();
        EXPECT_EQ(ads->count("show_content quiz_continue"), 0u);
        // The end of the offer takes away only the continue: the lose menu stays in place.
        EXPECT_EQ(PositionOf("lose_menu").y, 0);
    }
}

}  // namespace
}  // namespace quiz::testing
