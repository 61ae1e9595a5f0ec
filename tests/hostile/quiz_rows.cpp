// The quiz's requests: the slide count, the first batch, the next batch, the slide pictures,
// and the guess and continue events. A row whose request comes in the quiz scene judges the
// way out there: the quiz's own dimmer gone, or an end menu up (its buttons lead out).

#include "../quiz/quiz_data.h"
#include "bad_server.h"
#include "platform/json/json.h"
#include "quiz/game_screen.h"
#include "quiz/slides.h"
#include "quiz/start.h"
#include "shell/main_screen.h"

namespace hostile {
namespace {

using platform::http::FakeAnswer;
using quiz::testing::BatchJsonOf;
using quiz::testing::SlideImageUrl;
using shell::Main;

// Plays the quiz with a fixed shuffle, so the rows know beforehand which slides the game will ask
// for and can script or spoil exactly those. ScriptQuiz pins the clock value behind the shuffle
// and scripts a full run; OpenQuiz and Guess then play it by taps, waiting for the buttons between
// guesses. QuizHasAWayOut replaces the standard check once the Game scene is loaded.
constexpr int kMillisecond = 417;
// Eleven slides are two batches of six that share one: places 0 to 5, then 5 to 10.
constexpr int kSlides = 11;

// Shuffled once and kept, with the same count and millisecond that ScriptQuiz gives the game, so
// both sides arrive at one order.
const std::vector<int>& Order() {
    static const std::vector<int> order = quiz::InitSlides::Shuffle(kSlides, kMillisecond);
    return order;
}
// Takes six slides from place `from`, with no bounds check: `from` may be at most 5, as 5 + 6 is
// the whole order.
std::vector<int> BatchAt(std::size_t from) {
    return std::vector<int>(Order().begin() + long(from), Order().begin() + long(from + 6));
}

// The session and every good answer of a run of eleven slides.
void ScriptQuiz(BadServerTest& t) {
    // Must be in place before the game shuffles; with another millisecond the scripted batches
    // would not match the order it draws.
    quiz::InitSlides::currentMillisecond = [] { return kMillisecond; };
    t.StoredUser();
    t.ScriptSession();
    t.http->script("/getValue.php", FakeAnswer::ok(R"({"count":"11"})"));
    t.http->script("/quiz.php", "show", FakeAnswer::ok(BatchJsonOf(BatchAt(0))));
    t.http->script("/quiz.php", "show", FakeAnswer::ok(BatchJsonOf(BatchAt(5))));
    t.http->script("/quiz.php", "guess", FakeAnswer::ok(R"({"result":"ok"})"));
    t.http->script("/quiz.php", "rewarded_continue", FakeAnswer::ok(R"({"result":"ok"})"));
    for (int id = 1; id <= kSlides; ++id)
        t.http->script(SlideImageUrl(id, "/228fx171fdpx2x"), FakeAnswer::image(shell::testing::picture(8, 6)));
}

// A missing object gives -1, which never equals the full scale of 1, so WaitForButtons keeps
// waiting for it.
float ScaleOf(BadServerTest& t, const char* tag) {
    platform::SceneObject* o = t.Tagged(tag);
    return o ? o->local_scale().x : -1;
}
// Frames until the guess buttons stand (at most 6 s).
void WaitForButtons(BadServerTest& t) {
    // Running out of time is no error here: when the first batch or the slide count is spoiled,
    // the buttons may never stand, and the way-out check decides.
    for (int i = 0; i < 360 && ScaleOf(t, "button_more") != 1; ++i) t.Run(1.0 / 60);
}
void OpenQuiz(BadServerTest& t) {
    t.Tap(t.Tagged("category"));
    t.Run(1);
    WaitForButtons(t);
}
// Equal numbers count as "more", so a tie has a right button too.
bool RightIsMore() { return Main::newSlideHasBiggerNum || Main::newSlideHasEqualNum; }
void Guess(BadServerTest& t, bool right) {
    // Comparing the two flags picks the button. If the new slide is bigger, a wrong guess compares
    // true with false and taps button_less; if it is smaller, false equals false and the wrong
    // guess taps button_more.
    t.Tap(t.Tagged(RightIsMore() == right ? "button_more" : "button_less"));
    t.Run(2.5);
}

::testing::AssertionResult QuizHasAWayOut(BadServerTest& t) {
    if (t.harness->scene().name() != "Game") return t.ScreenHasAWayOut();
    platform::SceneObject* fade = t.Tagged("fade");
    auto* dimmer = fade ? fade->get_component<platform::ui::Widget>() : nullptr;
    // A dimmer without a widget counts as dimmed as long as it is active.
    if (!fade || !fade->active_in_hierarchy() || (dimmer && dimmer->alpha() < 0.01f))
        return ::testing::AssertionSuccess();
    // A menu counts as up only at y exactly 0, so one still on its way in does not pass.
    for (const char* menu : {"lose_menu", "win_menu"})
        if (t.Tagged(menu) && t.Tagged(menu)->local_position().y == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the quiz is dimmed and neither end menu is up";
}

std::vector<Row> Rows() {
    const std::string batch = BatchJsonOf(BatchAt(0));
    return {
        {.name = "quizCount",
         .endpoint = "/getValue.php",
         .action = "",
         .good = R"({"count":"11"})",
         .arrange = ScriptQuiz,
         .act = OpenQuiz,
         .way_out = QuizHasAWayOut},
        {.name = "quizFirstBatch",
         .endpoint = "/quiz.php",
         .action = "show",
         .good = batch,
         .arrange = ScriptQuiz,
         .act = OpenQuiz,
         .way_out = QuizHasAWayOut},
        {.name = "quizSlidePicture",
         .endpoint = SlideImageUrl(Order()[0], "/228fx171fdpx2x"),
         .action = "",
         .good = "",
         .arrange = ScriptQuiz,
         .act = OpenQuiz,
         .way_out = QuizHasAWayOut},
        // The first batch is put in place as the start leaves it, so that the batch request
        // this row spoils is the prefetch on the couple (a4, a5).
        {.name = "quizNextBatch",
         .endpoint = "/quiz.php",
         .action = "show",
         .good = BatchJsonOf(BatchAt(5)),
         .arrange = ScriptQuiz,
         .act =
             [batch](BadServerTest& t) {
                 auto first = quiz::LoadNextSlides::DecodeBatch(batch);
                 ASSERT_TRUE(first) << first.error();
                 quiz::LoadNextSlides::skinsItems = *first;
                 Main::totalSlidesAvailable = kSlides;
                 Main::allSlidesRandom = Order();
                 Main::lastParsedSlideIndex = 5;
                 ASSERT_TRUE(t.harness->runtime().load_scene("Game"));
                 t.Run(1);
                 WaitForButtons(t);
                 for (int k = 0; k < 4; ++k) {
                     Guess(t, true);
                     WaitForButtons(t);
                 }
                 Guess(t, true);
             },
         .way_out = QuizHasAWayOut},
        {.name = "quizGuess",
         .endpoint = "/quiz.php",
         .action = "guess",
         .good = R"({"result":"ok"})",
         .arrange = ScriptQuiz,
         .act =
             [](BadServerTest& t) {
                 OpenQuiz(t);
                 // The tap is the act's last step: the guess event goes out after the reveal.
                 t.Tap(t.Tagged(RightIsMore() ? "button_more" : "button_less"));
             },
         .way_out = QuizHasAWayOut,
         .one_action = true},
        {.name = "quizContinue",
         .endpoint = "/quiz.php",
         .action = "rewarded_continue",
         .good = R"({"result":"ok"})",
         .arrange = ScriptQuiz,
         .act =
             [](BadServerTest& t) {
                 OpenQuiz(t);
                 Guess(t, false);
                 t.Run(1.5);
                 t.Tap(t.Tagged("rewarded_ad_button"));
                 t.Run(0.5);
                 ASSERT_TRUE(t.ads->dismiss_showing()) << "no advertisement was shown";
             },
         .way_out = QuizHasAWayOut},
    };
}

// Six rows by ten failures make 60 tests, two of them skipped for the slide picture.
BAD_SERVER_ROWS(Quiz, Rows());

}  // namespace
}  // namespace hostile
