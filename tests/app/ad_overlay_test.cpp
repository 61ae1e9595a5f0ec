// The widget presenter of the simulated ad network: the overlay, its countdown and close
// button, the offerwall rows, and a show ended by a scene change.
#include <gtest/gtest.h>

#include "ad_overlay.h"
#include "platform/layout/layout.h"
#include "platform/ui/ui.h"

namespace skins::app {
namespace {

namespace ui = platform::ui;
using platform::SceneObject;

// Checks the ad presenter that builds its overlay from real widgets in the running scene, using
// taps, key presses and frames. Each step of run advances the clock, runs a runtime frame and then
// updates the presenter, which is how countdowns and scene changes reach it. The callbacks handed
// to a show count its closes and collect completed tasks, so the tests can tell one call from two.
// A second, equally bare scene exists so that a show can be interrupted by leaving the first.
class AdOverlayTest : public testing::Test {
protected:
    void SetUp() override {
        services.log = &log;
        runtime = std::make_unique<platform::Runtime>(clock, services);
        ui::install(*runtime);
        auto lib = std::make_shared<platform::LayoutLibrary>();
        ASSERT_TRUE(lib->add_text("a.json", R"({"scene": "A", "build_index": 0, "objects": [{"name": "Canvas"}]})"));
        ASSERT_TRUE(lib->add_text("b.json", R"({"scene": "B", "build_index": 1, "objects": [{"name": "Canvas"}]})"));
        runtime->set_layouts(lib);
        // The overlay is built inside the current scene, so one is loaded before anything is
        // shown.
        ASSERT_TRUE(runtime->load_scene("A"));
        presenter = std::make_unique<WidgetAdPresenter>(*runtime);
        // An empty host pointer means no network stands behind this placement; here the presenter
        // is tested alone.
        placement = std::make_shared<platform::ads::Placement>("free_case", 1, std::weak_ptr<platform::ads::PlacementHost>());
    }
    void TearDown() override {
        // The runtime goes before the presenter, the reverse of the order in which the members
        // would be destroyed. The presenter's destructor must therefore not use the runtime it was
        // given.
        runtime.reset();
        presenter.reset();
    }
    void run(double seconds) {
        // The small slack absorbs rounding. Ten additions of 0.1 give slightly less than 1, so
        // without it run(1.0) would do an eleventh frame.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            clock.advance(0.1);
            runtime->frame();
            presenter->update();
        }
    }
    SceneObject* find(const char* name) { return runtime->scene()->find_by_name(name); }

    platform::ManualClock clock;
    platform::Log log;
    platform::Services services;
    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<WidgetAdPresenter> presenter;
    std::shared_ptr<platform::ads::Placement> placement;
};

TEST_F(AdOverlayTest, AdvertisementShowsItsCloseButtonAfterItsSecondsAndClosesOnce) {
    int closed = 0;
    presenter->show_ad(*placement, 3.0, [&] { ++closed; });
    SceneObject* overlay = runtime->scene()->find_by_tag("ad_overlay");
    ASSERT_NE(overlay, nullptr);
    SceneObject* close = runtime->scene()->find_by_tag("ad_close");
    ASSERT_NE(close, nullptr);
    // The button exists from the start but stays inactive until the seconds are over, so this
    // pointer can be kept for the later checks.
    EXPECT_FALSE(close->active_in_hierarchy());
    EXPECT_EQ(find("countdown")->get_component<ui::Label>()->text(), "Close in 3");
    // Taps anywhere on the screen land on the overlay, not on what is below it.
    EXPECT_EQ(ui::hit_test(*runtime->scene(), 300, -200), overlay);

    // Two of the three seconds pass, leaving "Close in 1"; the next 1.1 s go just past the end.
    run(2.0);
    EXPECT_FALSE(close->active_in_hierarchy());
    EXPECT_EQ(find("countdown")->get_component<ui::Label>()->text(), "Close in 1");
    run(1.1);
    ASSERT_TRUE(close->active_in_hierarchy());
    EXPECT_EQ(ui::hit_test(*runtime->scene(), 820, 470), close);
    ui::tap_object(*close);
    // The callback runs within the tap itself, before another frame.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(presenter->showing());
    // The overlay may take until the next frames to leave the scene. Those frames must not report
    // the close again.
    run(0.2);
    EXPECT_EQ(runtime->scene()->find_by_tag("ad_overlay"), nullptr);
    EXPECT_EQ(closed, 1);
}

TEST_F(AdOverlayTest, EscapeClosesTheAdOnlyOnceItsCloseButtonShows) {
    int closed = 0;
    presenter->show_ad(*placement, 3.0, [&] { ++closed; });
    // False means that nothing took the key: while the countdown runs, Escape neither closes the
    // ad nor counts as handled.
    EXPECT_FALSE(ui::press_key(*runtime, ui::Key::Escape));
    run(1.0);
    EXPECT_FALSE(ui::press_key(*runtime, ui::Key::Escape));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(presenter->showing());
    run(2.1);
    EXPECT_TRUE(ui::press_key(*runtime, ui::Key::Escape));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(presenter->showing());
}

TEST_F(AdOverlayTest, OfferwallRowsCompleteTasksOnceUnlessRepeatable) {
    std::vector<platform::ads::OfferwallTask> tasks{
        {"install", "Install the app", "Установите приложение", 50, false, false},
        {"video", "Watch a video", "Посмотрите видео", 5, true, false},
        {"survey", "Answer a survey", "Пройдите опрос", 30, false, true},  // done before
    };
    std::vector<std::string> completed;
    int closed = 0;
    presenter->show_offerwall(tasks, [&](const std::string& id) { completed.push_back(id); }, [&] { ++closed; });
    SceneObject* close = runtime->scene()->find_by_tag("ad_close");
    ASSERT_NE(close, nullptr);
    // An offerwall has no countdown, so it can be closed right away.
    EXPECT_TRUE(close->active_in_hierarchy());

    // Five taps give three completions: "install" counts once, "video" twice, and "survey" not at
    // all because it came in as completed.
    for (const char* row : {"task_install", "task_install", "task_video", "task_video", "task_survey"}) {
        ASSERT_NE(find(row), nullptr) << row;
        ui::tap_object(*find(row));
    }
    EXPECT_EQ(completed, (std::vector<std::string>{"install", "video", "video"}));
    // A finished one-time task keeps its row, but the button is disabled and a tick replaces the
    // reward.
    EXPECT_FALSE(find("task_install")->get_component<ui::Button>()->enabled());
    EXPECT_EQ(find("task_install")->find_child("reward")->get_component<ui::Label>()->text(), "✓");
    // A repeatable task acknowledges each tap at once, then offers itself again.
    auto* video = find("task_video")->find_child("reward")->get_component<ui::Label>();
    // Lets the acknowledgement of the earlier taps run out, so that the colour noted next is the
    // row's resting colour.
    run(1);
    EXPECT_EQ(video->text(), "+5");
    const platform::Color open = find("task_video")->get_component<ui::Sprite>()->color();
    // No frame runs between this tap and the checks, so the tick and the new colour must be set by
    // the tap itself.
    ui::tap_object(*find("task_video"));
    EXPECT_EQ(video->text(), "✓ +5");
    EXPECT_NE(find("task_video")->get_component<ui::Sprite>()->color(), open);
    run(1);
    EXPECT_EQ(video->text(), "+5");
    EXPECT_EQ(find("task_video")->get_component<ui::Sprite>()->color(), open);
    EXPECT_TRUE(find("task_video")->get_component<ui::Button>()->enabled());
    ui::tap_object(*close);
    EXPECT_EQ(closed, 1);
}

TEST_F(AdOverlayTest, SceneChangeDuringAShowEndsIt) {
    int closed = 0;
    presenter->show_ad(*placement, 5.0, [&] { ++closed; });
    // The overlay disappears together with scene A, so nobody can tap its close button any more.
    // The presenter must still report the close, or whoever started the show would wait forever.
    ASSERT_TRUE(runtime->load_scene("B"));
    // Far less than the ad's 5 seconds, so the close comes from the scene change and not from the
    // countdown.
    run(0.2);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(presenter->showing());
    EXPECT_EQ(runtime->scene()->find_by_tag("ad_overlay"), nullptr);
}

}  // namespace
}  // namespace skins::app
