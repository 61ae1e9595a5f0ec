#include <string>
#include <vector>

#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

using TweenTest = UiTest;

TEST_F(TweenTest, ShowLoadingDuringHideKeepsOverlay) {
    SceneObject& loading = make("loading");
    SceneObject& fader = make("Sprite", &loading);
    Sprite& s = sprite(fader, 1920, 1080);
    s.set_alpha(0.7f);

    // HideLoading: fade out, then deactivate the overlay.
    tween_alpha(fader, 0, 0.3).on_finished([&] { loading.set_active(false); });
    run_for(0.1);
    // ShowLoading while that fade runs.
    loading.set_active(true);
    tween_alpha(fader, 0.7f, 0.4);
    run_for(1.0);

    EXPECT_TRUE(loading.active_self());
    EXPECT_FLOAT_EQ(s.alpha(), 0.7f);
}

TEST_F(TweenTest, LandsOnTargetAndRunsCompletionOnce) {
    SceneObject& panel = make_at("panel", {0, 650, 0});
    int done = 0;
    tween_position(panel, {0, 425, 0}, 1.0).on_finished([&] { ++done; });
    step(0.25, 2);
    EXPECT_NEAR(panel.local_position().y, 537.5f, 0.01f);
    EXPECT_EQ(done, 0);
    EXPECT_NE(running_tween(panel, TweenKind::Position), nullptr);
    step(0.3, 2);  // overshoots the end in time, not in value
    EXPECT_EQ(panel.local_position(), (Vec3{0, 425, 0}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(running_tween(panel, TweenKind::Position), nullptr);
    step(0.25, 4);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, CompletionMayStartTheSameKindAgain) {
    // The balance pulse: grow, and when that ends shrink back.
    SceneObject& balance = make("balance");
    int grown = 0, shrunk = 0;
    tween_scale(balance, {1.2f, 1.2f, 0}, 0.2).on_finished([&] {
        ++grown;
        tween_scale(balance, {1, 1, 0}, 0.2).on_finished([&] { ++shrunk; });
    });
    run_for(0.25);
    EXPECT_EQ(grown, 1);
    EXPECT_EQ(shrunk, 0);
    EXPECT_LT(balance.local_scale().x, 1.2f);
    run_for(0.3);
    EXPECT_EQ(balance.local_scale(), (Vec3{1, 1, 0}));
    EXPECT_EQ(grown, 1);
    EXPECT_EQ(shrunk, 1);
}

TEST_F(TweenTest, KindsRunSideBySideAndRemovalDropsCompletion) {
    SceneObject& o = make("o");
    Sprite& s = sprite(o, 100, 10);
    int moved = 0, widened = 0;
    tween_position(o, {100, 0, 0}, 1.0).on_finished([&] { ++moved; });
    tween_width(o, 500, 1.0).on_finished([&] { ++widened; });
    run_for(0.5);
    remove_tween(o, TweenKind::Width);
    float width_at_removal = s.width();
    run_for(1.0);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(widened, 0);
    EXPECT_FLOAT_EQ(s.width(), width_at_removal);
    EXPECT_NEAR(width_at_removal, 300, 5);

    tween_position(o, {0, 0, 0}, 1.0).on_finished([&] { ++moved; });
    run_for(0.5);
    remove_tweens(o);
    run_for(1.0);
    EXPECT_EQ(moved, 1);
    EXPECT_NEAR(o.local_position().x, 50, 2);
}

TEST_F(TweenTest, ColourAndAlphaFindTheirWidget) {
    // Own widget: tinted, alpha included.
    // A tween ends on its exact target, not a rounding step away from it
    // (537.3 + (0.3 - 537.3) * 1 is 0.29998779 in single precision).
    SceneObject& row = make_at("row", {537.3f, 0, 0});
    tween_position(row, {0.3f, 0, 0}, 0.2);
    SceneObject& cell = make("cell");
    Sprite& own = sprite(cell, 10, 10);
    tween_color(cell, Color{1, 0, 0, 0.5f}, 0.2);
    // No widget of its own: the first widget below it.
    SceneObject& button = make("button");
    Sprite& inner = sprite(make("bg", &button), 10, 10);
    tween_color(button, Color{0, 0, 1, 1}, 0.2);
    // Alpha on an object with a panel and no widget: the panel's alpha.
    SceneObject& block = make("block");
    Panel& panel = block.add_component<Panel>();
    Sprite& under = sprite(make("base", &block), 10, 10);
    tween_alpha(block, 0.6f, 0.2);
    run_for(0.3);

    EXPECT_EQ(row.local_position(), (Vec3{0.3f, 0, 0}));
    EXPECT_EQ(own.color(), (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(inner.color(), (Color{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(panel.alpha(), 0.6f);
    EXPECT_FLOAT_EQ(under.alpha(), 1.0f);
    EXPECT_FLOAT_EQ(under.final_alpha(), 0.6f);
}

// A paused tween keeps its place and does not keep the runtime busy; it goes on once its
// object is active again.
TEST_F(TweenTest, PausedWhileInactive) {
    SceneObject& parent = make("parent");
    SceneObject& o = make("o", &parent);
    tween_position(o, {100, 0, 0}, 1.0);
    run_for(0.5);
    parent.set_active(false);
    EXPECT_TRUE(runtime->idle());
    EXPECT_FALSE(animating(*runtime));
    run_for(2.0);
    EXPECT_NEAR(o.local_position().x, 50, 2);
    parent.set_active(true);
    EXPECT_FALSE(runtime->idle());
    run_for(0.6);
    EXPECT_EQ(o.local_position().x, 100);
    EXPECT_TRUE(runtime->idle());
}

TEST_F(TweenTest, DestroyedObjectEndsSilently) {
    SceneObject& a = make("a");
    SceneObject& b = make("b");
    sprite(b, 1, 1);
    int a_done = 0, b_done = 0;
    tween_position(a, {10, 0, 0}, 0.5).on_finished([&] { ++a_done; });
    // A completion that destroys its own object and starts a tween on another one.
    tween_alpha(b, 0, 0.2).on_finished([&] {
        ++b_done;
        b.destroy();
        tween_scale(a, {2, 2, 2}, 0.1);
    });
    run_for(0.25);
    EXPECT_EQ(b_done, 1);
    a.destroy();
    run_for(1.0);
    EXPECT_EQ(a_done, 0);
    EXPECT_TRUE(runtime->idle());
}

TEST_F(TweenTest, ZeroDurationLandsNextFrame) {
    SceneObject& o = make("o");
    int done = 0;
    tween_position(o, {5, 5, 0}, 0).on_finished([&] { ++done; });
    EXPECT_EQ(done, 0);
    step(1.0 / 60);
    EXPECT_EQ(o.local_position(), (Vec3{5, 5, 0}));
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, RuntimeIsBusyWhileATweenRuns) {
    SceneObject& o = make("o");
    tween_position(o, {5, 0, 0}, 0.5);
    EXPECT_FALSE(runtime->idle());
    EXPECT_TRUE(animating(*runtime));
    run_for(0.6);
    EXPECT_TRUE(runtime->idle());
    EXPECT_FALSE(animating(*runtime));
}

// Many tweens taken down in any order, during a frame's tweens or between frames: every other
// tween still advances exactly once a frame, none is skipped or run twice, and a tween gone
// never runs again.
TEST_F(TweenTest, TakingTweensDownLeavesTheOthersRunningOnceAFrame) {
    constexpr int kCount = 12;
    std::vector<SceneObject*> objects;
    for (int i = 0; i < kCount; ++i) {
        objects.push_back(&make("o" + std::to_string(i)));
        tween_position(*objects.back(), {100, 0, 0}, 1.0);
    }
    std::vector<bool> gone(kCount, false);
    auto take_down = [&](int i) {
        objects[i]->destroy();
        gone[i] = true;
    };
    // A short tween whose end, halfway through the frame's tweens, takes down an object whose
    // tween already ran this frame, one still to run, and its own; and starts one anew.
    SceneObject& trigger = make("trigger");
    SceneObject& late = make("late");
    tween_position(trigger, {1, 0, 0}, 0.1).on_finished([&] {
        take_down(1);
        take_down(10);
        trigger.destroy();
        tween_position(late, {100, 0, 0}, 1.0);
    });
    auto expect_all_at = [&](float x, const char* when) {
        for (int i = 0; i < kCount; ++i) {
            if (gone[i]) continue;
            EXPECT_NEAR(objects[i]->local_position().x, x, 0.01f) << when << ": o" << i;
        }
    };
    step(0.1);
    expect_all_at(10, "after the frame that took two down");
    EXPECT_EQ(late.local_position().x, 0);  // started during the walk: runs from the next frame
    // Between frames, most of the rest one by one (the list compacts on the way), then one
    // taken down after the compaction.
    for (int i : {0, 2, 3, 4, 5, 6, 7}) take_down(i);
    take_down(9);
    step(0.1);
    expect_all_at(20, "after the others went between frames");
    EXPECT_NEAR(late.local_position().x, 10, 0.01f);
    step(0.1, 8);
    expect_all_at(100, "at the end");
    EXPECT_NEAR(late.local_position().x, 90, 0.01f);
    step(0.2);
    EXPECT_TRUE(runtime->idle());
}

}  // namespace
}  // namespace platform::ui::testing
