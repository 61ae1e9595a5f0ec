// Slide batches (when they are asked for, what counts as one, the end of the slides) and the
// filling of a slide (labels, prices, tint, the picture and its reuse).

#include "quiz_fixture.h"

namespace quiz::testing {
namespace {

class QuizSlides : public QuizTest {};

TEST_F(QuizSlides, PictureAddressFollowsTheImageQuality) {
    const std::string base = "http://h/skins/7/92fx69fdpx2x.png";
    struct Case {
        const char* quality;
        std::string image, expected;
    } cases[] = {
        {"100%", base, "http://h/skins/7/228fx171fdpx2x.png"},
        {"70%", base, "http://h/skins/7/180fx135fdpx2x.png"},
        {"30%", base, "http://h/skins/7/120fx90fdpx2x.png"},
        {"50%", base, base},
        {"30%", "http://h/a/92fx69fdpx2x/b/92fx69fdpx2x", "http://h/a/120fx90fdpx2x/b/120fx90fdpx2x"},
        {"100%", "http://h/skins/7/plain.png", "http://h/skins/7/plain.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadNextSlides::PictureForQuality(c.image, c.quality), c.expected) << c.quality << " " << c.image;
}

TEST_F(QuizSlides, BatchCountsOnlyWithSixRecordsThatAllHaveAPrice) {
    order = {1, 2, 3, 4, 5, 6, 7};
    auto with = [&](const std::string& sixth) {
        std::string body = "[";
        for (int id = 1; id <= 5; ++id) body += SkinJson(id) + ",";
        return body + sixth + "]";
    };
    struct Case {
        const char* name;
        std::string body;
        bool usable;
    } cases[] = {
        {"six records", BatchJson({1, 2, 3, 4, 5, 6}), true},
        {"a price as a JSON number", with(R"({"ID":"6","Price":12.5})"), true},
        {"five records", BatchJson({1, 2, 3, 4, 5}), false},
        {"seven records", BatchJson({1, 2, 3, 4, 5, 6, 7}), false},
        {"empty", "[]", false},
        {"a null record", with("null"), false},
        {"a record without a price", with(R"({"ID":"6"})"), false},
        {"a price that is no number", with(R"({"ID":"6","Price":"cheap"})"), false},
        {"an object, not a list", SkinJson(1), false},
        {"no JSON", "<html>", false},
    };
    for (const Case& c : cases) {
        auto batch = LoadNextSlides::DecodeBatch(c.body);
        EXPECT_EQ(bool(batch), c.usable) << c.name << (batch ? "" : ": " + batch.error());
    }
}

// The couples walk the order one slide at a time; the second batch is asked for when the
// couple (a4, a5) is formed and overlaps the first by a5; when the couple (a9, a10) is formed
// no full batch is left and the win menu comes over it. With 13 slides a11 and a12 never show.
TEST_F(QuizSlides, CouplesWalkTheOrderAndTheWinMenuEndsTheLastFullBatch) {
    for (int n : {11, 13}) {
        SCOPED_TRACE("count " + std::to_string(n));
        Fresh();
        StartQuiz(n);
        EXPECT_EQ(SlidesSent(), std::vector<std::string>{Joined(Batch(0))});
        for (int k = 1; k <= 9; ++k) {
            SCOPED_TRACE("right guess " + std::to_string(k));
            if (k < 9)
                GuessRight();
            else {
                Guess(RightIsMore());  // the win menu comes: the buttons stay hidden
                Run(1);
            }
            EXPECT_EQ(TopTitle(), Title(order[std::size_t(k)]));
            EXPECT_EQ(DownTitle(), Title(order[std::size_t(k + 1)]));
            EXPECT_EQ(SlidesSent().size(), k < 4 ? 1u : 2u);
            if (k < 9) {
                EXPECT_NE(PositionOf("win_menu").y, 0);
            }
        }
        EXPECT_EQ(SlidesSent(), (std::vector<std::string>{Joined(Batch(0)), Joined(Batch(5))}));
        Run(1.2);
        EXPECT_EQ(PositionOf("win_menu").y, 0);
        EXPECT_NEAR(FadeAlpha(), 1, 1e-4);
        EXPECT_EQ(MainInGame::current_score, 9);
        // Under the win menu the guess buttons stay at size 0 and a tap on one guesses nothing.
        EXPECT_EQ(ScaleOf("button_more"), 0);
        EXPECT_EQ(ScaleOf("button_less"), 0);
        const auto guesses = http->requests_to("/quiz.php", "guess").size();
        Tap(Tagged("button_more"));
        Run(3);
        EXPECT_EQ(http->requests_to("/quiz.php", "guess").size(), guesses);
        EXPECT_EQ(MainInGame::current_score, 9);
        for (std::size_t i = 11; i < order.size(); ++i) EXPECT_EQ(PictureRequests(order[i]), 0u);
    }
}

// The Part leaves open whether the next couple waits for a prefetch still in flight; it does,
// so the couple after (a4, a5) is (a5, a6) and never the old batch's first slides again.
TEST_F(QuizSlides, NextCoupleWaitsForThePrefetchStillInFlight) {
    order = InitSlides::Shuffle(11, kMillisecond);
    ScriptAllButBatches(11);
    http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(0))));
    http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(5))).delayed_polls(420));
    OpenMenu();
    TapCategory();
    Run(1);
    WaitForButtons();
    for (int k = 0; k < 4; ++k) GuessRight();
    ASSERT_EQ(SlidesSent().size(), 2u);
    ASSERT_TRUE(LoadNextSlides::Loading());
    Guess(RightIsMore());
    Run(2);
    EXPECT_TRUE(LoadNextSlides::Loading());
    EXPECT_EQ(TopTitle(), Title(order[4])) << "the couple changed before its batch arrived";
    Run(4);
    WaitForButtons();
    EXPECT_EQ(TopTitle(), Title(order[5]));
    EXPECT_EQ(DownTitle(), Title(order[6]));
}

// A server that does not answer the prefetch keeps the quiz waiting 10 s at most; then the
// couple comes from the batch at hand, and the late answer still counts when it comes.
TEST_F(QuizSlides, NextCoupleStopsWaitingForAPrefetchThatDoesNotCome) {
    order = InitSlides::Shuffle(11, kMillisecond);
    ScriptAllButBatches(11);
    http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(0))));
    http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(5))).delayed_polls(60 * 20));
    OpenMenu();
    TapCategory();
    Run(1);
    WaitForButtons();
    for (int k = 0; k < 4; ++k) GuessRight();
    Guess(RightIsMore());  // on (a4, a5)
    Run(8);
    EXPECT_EQ(ScaleOf("button_more"), 0) << "the couple changed before its batch arrived or the wait ended";
    Run(4);
    WaitForButtons();
    EXPECT_TRUE(LoadNextSlides::Loading());
    EXPECT_EQ(TopTitle(), Title(order[0]));
    EXPECT_EQ(DownTitle(), Title(order[1]));
    Run(10);
    EXPECT_FALSE(LoadNextSlides::Loading());
    EXPECT_EQ(LoadNextSlides::skinsItems.front().ID, std::to_string(order[5]));
}

// A prefetch answer the quiz cannot use keeps the current batch, as a failed request does;
// the next couple is then formed from its positions 0 and 1, and the top slide downloads its
// own picture instead of showing a5's.
TEST_F(QuizSlides, UnusablePrefetchKeepsTheBatch) {
    enum Kind { Connection, Http, Short, Null };
    const std::pair<const char*, Kind> cases[] = {
        {"connection error", Connection}, {"HTTP error", Http}, {"five records", Short}, {"a null record", Null}};
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        Fresh();
        order = InitSlides::Shuffle(11, kMillisecond);
        const std::string five = BatchJson({order[5], order[6], order[7], order[8], order[9]});
        FakeAnswer answer = kind == Connection ? FakeAnswer::connection_error()
                            : kind == Http     ? FakeAnswer::http_status(502, "[]")
                            : kind == Short    ? FakeAnswer::ok(five)
                                               : FakeAnswer::ok(five.substr(0, five.size() - 1) + ",null]");
        ScriptAllButBatches(11);
        http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(0))));
        http->script("/quiz.php", "show", std::move(answer));
        OpenMenu();
        TapCategory();
        Run(1);
        WaitForButtons();
        for (int k = 0; k < 5; ++k) GuessRight();
        EXPECT_EQ(SlidesSent().size(), 2u);
        EXPECT_EQ(LoadNextSlides::skinsItems.size(), 6u);
        EXPECT_EQ(TopTitle(), Title(order[0]));
        EXPECT_EQ(DownTitle(), Title(order[1]));
        EXPECT_EQ(PictureRequests(order[0]), 2u);
    }
}

TEST_F(QuizSlides, TopSlideReusesOnlyAPictureFromItsOwnAddress) {
    order = InitSlides::Shuffle(11, kMillisecond);
    broken_pictures = {order[2]};
    StartQuiz(11);
    EXPECT_EQ(PictureRequests(order[0]), 1u);
    EXPECT_EQ(PictureRequests(order[1]), 1u);
    GuessRight();  // (a1, a2): a1 is reused, a2 fails
    EXPECT_EQ(PictureRequests(order[1]), 1u);
    EXPECT_EQ(PictureRequests(order[2]), 1u);
    auto texture_of = [](SceneObject* slide) -> ui::TextureWidget* {
        for (SceneObject* child : slide->children())
            if (child->tag() == "slide_texture") return child->get_component<ui::TextureWidget>();
        return nullptr;
    };
    EXPECT_NE(texture_of(At("Slides/picture_top")), nullptr);
    EXPECT_EQ(texture_of(At("Slides/picture_bottom")), nullptr) << "a failed download shows no picture";
    GuessRight();  // (a2, a3): the top slide must not show a1's picture
    EXPECT_EQ(PictureRequests(order[2]), 2u);
    EXPECT_EQ(texture_of(At("Slides/picture_top")), nullptr);
    EXPECT_NE(texture_of(At("Slides/picture_bottom")), nullptr);
    // One slide_texture per slide: the old picture goes when the slide fills again.
    GuessRight();
    int pictures = 0;
    for (SceneObject* child : At("Slides/picture_top")->children()) pictures += child->tag() == "slide_texture";
    EXPECT_EQ(pictures, 1);
}

TEST_F(QuizSlides, SlideShowsItsPriceInThePlayersMoneyAndTintsByRarity) {
    struct Case {
        const char* language;
        const char* price;
        std::string shown;
    } cases[] = {
        {"English", "1234.5", "1,234.50"},
        {"English", "0", "0.00"},
        {"Русский", "1000", "65\u00A0400,00"},  // at the fixed 65.4, not the fetched 75
        {"Русский", "2", "130,80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.price);
        Fresh();
        order = InitSlides::Shuffle(11, kMillisecond);
        prices[order[0]] = c.price;
        rarities[order[0]] = "legendary";
        rarities[order[1]] = "no such rarity";
        SetLanguage(c.language);
        StartQuiz(11);
        EXPECT_EQ(TopPrice(), c.shown);
        EXPECT_EQ(LabelText(At("Slides/picture_top/Quality")), "Field-Tested");
        EXPECT_EQ(LabelText(At("Slides/picture_top/Hint")), std::string(c.language) == "English" ? "costs in USD" : "стоит в RUB");
        EXPECT_TRUE(shell::testing::ColorNear(At("Slides/picture_topBlur")->get_component<ui::Widget>()->color(),
                                              shell::RgbColor(0xD32CE6, 138)));
        EXPECT_EQ(harness->component<ui::ParticleSystem>("top_particles")->start_color(), shell::RgbColor(0xD32CE6, 138));
        // An unknown rarity leaves the down slide's layout colours alone.
        EXPECT_EQ(harness->component<ui::ParticleSystem>("bottom_particles")->start_color(), shell::RgbColor(0xFFFFFF));
        // The down slide's price waits for the reveal.
        EXPECT_FALSE(Tagged("num_for_guess")->active_self());
    }
}

}  // namespace
}  // namespace quiz::testing
