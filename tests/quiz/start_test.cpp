// The quiz start from the menu's category selector: the count, the order, the first batch,
// the switch to the quiz scene, and every way the start can end on the menu instead.

#include <algorithm>
#include <numeric>

#include "quiz_fixture.h"

namespace quiz::testing {
namespace {

class QuizStart : public QuizTest {};

TEST_F(QuizStart, CategoryTapSendsTheShuffledFirstBatchAndOpensTheQuiz) {
    for (int n : {6, 11}) {
        SCOPED_TRACE("count " + std::to_string(n));
        Fresh();
        ScriptQuiz(n);
        OpenMenu();
        Main::ads_already_shown = 2;  // left from an earlier run
        TapCategory();
        EXPECT_EQ(Main::ads_already_shown, 0);
        Run(1);
        ASSERT_EQ(SceneName(), "Game");

        auto counts = http->requests_to("/getValue.php");
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts[0].method, platform::http::Method::Get);
        auto shows = http->requests_to("/quiz.php", "show");
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ(shows[0].field_names(), (std::vector<std::string>{"action", "slides"}));
        EXPECT_EQ(shows[0].field("slides"), Joined(Batch(0)));

        std::vector<int> sorted = Main::allSlidesRandom;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> every(static_cast<std::size_t>(n));
        std::iota(every.begin(), every.end(), 1);
        EXPECT_EQ(sorted, every);
        EXPECT_EQ(Main::totalSlidesAvailable, n);

        WaitForButtons();
        EXPECT_EQ(TopTitle(), Title(order[0]));
        EXPECT_EQ(DownTitle(), Title(order[1]));
    }
}

TEST_F(QuizStart, OrderDependsOnlyOnTheMillisecond) {
    const auto a = InitSlides::Shuffle(320, 417);
    EXPECT_EQ(a, InitSlides::Shuffle(320, 417));
    EXPECT_NE(a, InitSlides::Shuffle(320, 418));
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> every(320);
    std::iota(every.begin(), every.end(), 1);
    EXPECT_EQ(sorted, every);
    EXPECT_TRUE(InitSlides::Shuffle(0, 1).empty());
}

// Each of these would leave the Part's set-up with the menu covered by an opaque dimmer (or
// switch to a quiz scene with nothing to show); the menu is uncovered instead and a new tap
// starts over.
TEST_F(QuizStart, StartThatCannotOpenTheQuizUncoversTheMenuForAnotherTry) {
    struct Case {
        const char* name;
        FakeAnswer count;
        std::optional<FakeAnswer> batch;  // the first "show" answer when not the scripted one
        bool batch_requested;
    };
    auto short_batch = [this] {
        std::vector<int> five(order.begin(), order.begin() + 5);
        return FakeAnswer::ok(BatchJson(five));
    };
    const Case cases[] = {
        {"count fetch fails", FakeAnswer::connection_error(), {}, false},
        {"count HTTP error", FakeAnswer::http_status(500), {}, false},
        {"count not JSON", FakeAnswer::garbage(), {}, false},
        {"no count", FakeAnswer::ok("{}"), {}, false},
        {"count as a JSON number", FakeAnswer::ok(R"({"count":320})"), {}, false},
        {"count not a number", FakeAnswer::ok(R"({"count":"lots"})"), {}, false},
        {"negative count", FakeAnswer::ok(R"({"count":"-3"})"), {}, false},
        {"count beyond 32 bits", FakeAnswer::ok(R"({"count":"99999999999"})"), {}, false},
        {"count beyond the limit", FakeAnswer::ok(R"({"count":"20000000"})"), {}, false},
        {"no slides", FakeAnswer::ok(R"({"count":"0"})"), {}, false},
        {"five slides", FakeAnswer::ok(R"({"count":"5"})"), {}, false},
        {"first batch fails", FakeAnswer::ok(R"({"count":"11"})"), FakeAnswer::connection_error(), true},
        {"first batch short", FakeAnswer::ok(R"({"count":"11"})"), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        order = InitSlides::Shuffle(11, kMillisecond);
        ScriptSession();
        StoredUser();
        http->script("/getValue.php", c.count);  // the only count answer
        if (std::string(c.name) == "first batch short")
            http->script("/quiz.php", "show", short_batch());
        else if (c.batch)
            http->script("/quiz.php", "show", *c.batch);
        OpenMenu();
        TapCategory();
        Run(1.5);
        EXPECT_EQ(SceneName(), "Categories");
        EXPECT_EQ(SpriteAlpha(Main::fade), 0);
        auto* dimmer = Main::fade.get()->get_component_in_children<ui::BoxCollider>();
        EXPECT_FALSE(dimmer->enabled()) << "the dimmer still takes every tap";
        EXPECT_EQ(http->requests_to("/quiz.php", "show").size(), c.batch_requested ? 1u : 0u);

        TapCategory();
        Run(1.5);
        EXPECT_EQ(http->requests_to("/getValue.php").size(), 2u);
        EXPECT_EQ(SceneName(), "Categories");
    }
}

TEST_F(QuizStart, QuizSceneFadesInAndItsDimmerGoesAway) {
    StartQuiz(11);
    // WaitForButtons ran past the fade-in (0.7 s + 0.4 s): the dimmer is off and takes no taps.
    Run(1.2);
    EXPECT_EQ(FadeAlpha(), 0);
    EXPECT_FALSE(Tagged("fade")->active_self());
}

TEST_F(QuizStart, PlayAgainStartsANewRunWithoutATap) {
    StartQuiz(11);
    GuessWrong();
    Run(1);
    Main::ads_already_shown = 1;
    // The new run gets a new order: another millisecond, and the server scripted for it.
    InitSlides::currentMillisecond = [] { return 981; };
    order = InitSlides::Shuffle(11, 981);
    http->clear_scripts();
    ScriptAllButBatches(11);
    http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(0))));
    Tap(At("LoseMenu/PlayAgain"));
    Step();
    EXPECT_EQ(SceneName(), "Categories");
    Run(3);
    EXPECT_EQ(SceneName(), "Game");
    EXPECT_FALSE(Main::reloading_flag);
    EXPECT_EQ(Main::ads_already_shown, 0);
    EXPECT_EQ(http->requests_to("/getValue.php").size(), 2u);
    WaitForButtons();
    EXPECT_EQ(MainInGame::current_score, 0);
    EXPECT_EQ(TopTitle(), Title(order[0]));
    EXPECT_EQ(SlidesSent().back(), Joined(Batch(0)));
    EXPECT_NE(Batch(0), InitSlides::Shuffle(11, kMillisecond)) << "the orders happen to agree; pick another millisecond";
}

TEST_F(QuizStart, BackLoadsTheMenuAfterTheFadeAndTheQuizStaticsThenDoNothing) {
    StartQuiz(11);
    GuessWrong();
    Run(1);
    Tap(At("LoseMenu/Back"));
    Run(0.35);
    EXPECT_EQ(SceneName(), "Game");
    EXPECT_NEAR(FadeAlpha(), 1, 0.15);
    Run(0.1);
    EXPECT_EQ(SceneName(), "Categories");
    Run(2);
    // The menu fetched the best score again and shows the server's.
    EXPECT_EQ(LabelText(Tagged("category_best_label")), "7");

    // The quiz scene is gone: its statics read nothing and its operations touch nothing.
    EXPECT_EQ(MainInGame::instance, nullptr);
    EXPECT_EQ(MainInGame::lose_menu.get(), nullptr);
    const int best = Main::highscore;
    MainInGame::ShowWinMenu();
    MainInGame::DecreaseProgressBar();
    MainInGame::RestoreProgressBar();
    MainInGame::FadeScreen();
    EXPECT_EQ(Main::highscore, best);
    Run(1);
    EXPECT_EQ(SceneName(), "Categories");
}

}  // namespace
}  // namespace quiz::testing
