#pragma once
// The quiz from the menu scene on: the shell fixture's fakes, a scripted server that knows
// the slide count, every full batch a run can ask for (in the order the shuffle gives for a
// fixed millisecond) and every picture, and helpers that tap the category, guess and read
// the quiz scene.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../shell/fixture.h"
#include "quiz_data.h"
#include "quiz/continue_ad.h"
#include "quiz/game_screen.h"
#include "quiz/install.h"
#include "quiz/slides.h"
#include "quiz/start.h"

namespace quiz::testing {

using platform::SceneObject;
using platform::http::FakeAnswer;
using shell::Main;
namespace ui = platform::ui;

class QuizTest : public shell::testing::ShellTest {
protected:
    static constexpr int kMillisecond = 417;

    // Prices by slide identifier (dollar text); slides not listed cost id + 0.25.
    std::map<int, std::string> prices;
    // Rarities by identifier; "rare" when not listed.
    std::map<int, std::string> rarities;
    // Identifiers whose picture downloads fail.
    std::vector<int> broken_pictures;
    std::vector<int> order;  // the shuffled identifiers of the run

    static std::string ImageUrl(int id, const std::string& segment = "/92fx69fdpx2x") {
        return SlideImageUrl(id, segment);
    }
    std::string Price(int id) const {
        auto it = prices.find(id);
        return it != prices.end() ? it->second : DefaultSlidePrice(id);
    }
    std::string Rarity(int id) const {
        auto it = rarities.find(id);
        return it != rarities.end() ? it->second : "rare";
    }
    std::string SkinJson(int id) const { return SlideJson(id, Price(id), Rarity(id)); }
    std::string BatchJson(const std::vector<int>& ids) const {
        std::string body = "[";
        for (int id : ids) body += (body.size() > 1 ? "," : "") + SkinJson(id);
        return body + "]";
    }
    // The identifiers at positions from..from+5 of the run's order.
    std::vector<int> Batch(std::size_t from) const {
        return std::vector<int>(order.begin() + long(from), order.begin() + long(from + 6));
    }
    static std::string Title(int id) { return "AK-47 | Skin " + std::to_string(id); }

    // The session, the count, every full batch in turn, the events and every picture.
    void ScriptQuiz(int n, const std::string& user = shell::testing::user_json(),
                    const std::string& settings = shell::testing::settings_json()) {
        order = InitSlides::Shuffle(n, kMillisecond);
        ScriptAllButBatches(n, user, settings);
        for (std::size_t p = 0; p + 5 < order.size(); p += 5)
            http->script("/quiz.php", "show", FakeAnswer::ok(BatchJson(Batch(p))));
    }
    // As ScriptQuiz, but the test scripts the "show" answers itself.
    void ScriptAllButBatches(int n, const std::string& user = shell::testing::user_json(),
                             const std::string& settings = shell::testing::settings_json()) {
        ScriptSession(user, settings);
        StoredUser();
        http->script("/getValue.php", FakeAnswer::ok(R"({"count":")" + std::to_string(n) + R"("})"));
        http->script("/quiz.php", "guess", FakeAnswer::ok(R"({"result":"ok"})"));
        http->script("/quiz.php", "rewarded_continue", FakeAnswer::ok(R"({"result":"ok"})"));
        for (int id = 1; id <= n; ++id) {
            const bool broken = std::find(broken_pictures.begin(), broken_pictures.end(), id) != broken_pictures.end();
            for (const char* segment : {"/228fx171fdpx2x", "/180fx135fdpx2x", "/120fx90fdpx2x"})
                http->script(ImageUrl(id, segment), broken ? FakeAnswer::connection_error("picture gone")
                                                           : FakeAnswer::image(shell::testing::picture(8, 6)));
        }
    }

    // The menu scene with the selector enabled.
    void OpenMenu() {
        InitSlides::currentMillisecond = [] { return kMillisecond; };
        Start();
        Run(2);
        ASSERT_TRUE(Selector()->enabled);
    }
    // Scripts a run of n slides, taps the category and waits for the first couple.
    void StartQuiz(int n) {
        ScriptQuiz(n);
        OpenMenu();
        TapCategory();
        Run(1);
        ASSERT_EQ(SceneName(), "Game");
        WaitForButtons();
    }
    // For a table of cases in one test: a fresh process as far as the quiz goes.
    void Fresh() {
        Stop();
        game::reset_state();
        prices.clear();
        rarities.clear();
        broken_pictures.clear();
        http = std::make_shared<platform::http::FakeHttpClient>();
        prefs = std::make_shared<platform::prefs::MemoryPreferences>();
        ads = std::make_shared<platform::ads::FakeAdSdk>();
    }

    shell::SelectCategory* Selector() const { return harness->component<shell::SelectCategory>("category"); }
    void TapCategory() { Tap(Tagged("category")); }
    std::string SceneName() const { return harness->scene().name(); }

    float ScaleOf(std::string_view tag) const {
        SceneObject* o = Tagged(tag);
        return o ? o->local_scale().x : -1;
    }
    // Frames until both guess buttons stand at size 1 (at most 6 s).
    void WaitForButtons() {
        for (int i = 0; i < 360 && !(ScaleOf("button_more") == 1 && ScaleOf("button_less") == 1); ++i) Step();
        ASSERT_EQ(ScaleOf("button_more"), 1) << "the guess buttons never came back";
    }
    bool RightIsMore() const { return Main::newSlideHasBiggerNum || Main::newSlideHasEqualNum; }
    // Taps a guess button and lets the reveal and the marks run (about 2.5 s).
    void Guess(bool more) {
        Tap(Tagged(more ? "button_more" : "button_less"));
        Run(2.5);
    }
    void GuessRight() {
        Guess(RightIsMore());
        WaitForButtons();
    }
    void GuessWrong() { Guess(!RightIsMore()); }

    std::string TopTitle() const { return LabelText(At("Slides/picture_top/Title")); }
    std::string DownTitle() const { return LabelText(At("Slides/picture_bottom/Title")); }
    std::string TopPrice() const { return LabelText(At("Slides/picture_top/Price")); }
    std::string HiddenPrice() const { return LabelText(Tagged("num_for_guess")); }
    platform::Vec3 PositionOf(std::string_view tag) const { return Tagged(tag)->local_position(); }
    ui::Button* AdButton() const { return harness->component<ui::Button>("rewarded_ad_button"); }
    std::size_t PictureRequests(int id) const { return http->requests_to(ImageUrl(id, "/228fx171fdpx2x")).size(); }
    std::vector<std::string> SlidesSent() const {
        std::vector<std::string> sent;
        for (const auto& r : http->requests_to("/quiz.php", "show")) sent.push_back(r.field("slides"));
        return sent;
    }
    static std::string Joined(const std::vector<int>& ids) {
        std::string s;
        for (int id : ids) s += (s.empty() ? "" : ",") + std::to_string(id);
        return s;
    }
    float FadeAlpha() const {
        auto* w = Tagged("fade") ? Tagged("fade")->get_component<ui::Widget>() : nullptr;
        return w ? w->alpha() : -1;
    }
};

}  // namespace quiz::testing
