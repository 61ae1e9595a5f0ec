/*
 * Sends taps and drags through the runtime and checks which object receives them. A target pairs a
 * sprite, which supplies the depth, with a collider, which supplies the area, and a component that
 * counts the taps reaching it. The tests compare both the object a tap returns and those counts.
 * Buttons and sliders are then driven by the same pointer calls.
 */
#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

class Taps : public Component {
public:
    int taps = 0;
    void on_tapped() override { ++taps; }
};

class InputTest : public UiTest {
protected:
    Taps& target(SceneObject& o, float w, float h, int depth) {
        sprite(o, w, h).set_depth(depth);
        o.add_component<BoxCollider>().set_size({w, h, 0});
        return o.add_component<Taps>();
    }
};

TEST_F(InputTest, TapGoesToTheTopmostColliderUnderThePoint) {
    Taps& back = target(make("back"), 400, 400, 1);
    Taps& front = target(make("front"), 100, 100, 5);
    Taps& later = target(make("later"), 400, 400, 1);

    EXPECT_EQ(tap(*runtime, 0, 0), &front.object());  // highest depth
    // x = 150 is beyond the front target, which reaches only 50 either side of the centre, so the
    // two 400-wide ones compete.
    EXPECT_EQ(tap(*runtime, 150, 0), &later.object());  // equal depth: later in the hierarchy
    later.object().get_component<BoxCollider>()->set_enabled(false);
    EXPECT_EQ(tap(*runtime, 150, 0), &back.object());
    EXPECT_EQ(tap(*runtime, 900, 0), nullptr);
    EXPECT_EQ(front.taps, 1);
    EXPECT_EQ(back.taps, 1);
    EXPECT_EQ(later.taps, 1);
}

TEST_F(InputTest, TriggersAndClippedCollidersTakeNoTaps) {
    SceneObject& pointer = make("pointer");
    auto& trig = pointer.add_component<BoxCollider>();
    trig.set_trigger(true);
    Taps& under = target(make("under"), 300, 300, 0);

    SceneObject& view = make("view");
    auto& panel = view.add_component<Panel>();
    panel.set_clipping(true);
    panel.set_clip_size({200, 200, 0});
    // The cell spans x 200 to 400 while the clip region ends at 100, so even its great depth earns
    // it no tap.
    Taps& inside = target(make_at("cell", {300, 0, 0}, &view), 200, 200, 9);  // clipped away

    EXPECT_EQ(tap(*runtime, 0, 0), &under.object());
    EXPECT_EQ(tap(*runtime, 300, 0), nullptr);
    EXPECT_EQ(inside.taps, 0);
}

TEST_F(InputTest, DisabledButtonStaysSilentOnTap) {
    SceneObject& o = make("openButton");
    o.add_component<BoxCollider>().set_size({200, 80, 0});
    auto& button = o.add_component<Button>();
    int clicks = 0;
    button.add_action([&] { ++clicks; });
    tap(*runtime, 10, 10);
    button.set_enabled(false);
    tap(*runtime, 10, 10);
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, DraggingASliderFollowsTheFinger) {
    SceneObject& bg = make("sliderBackground");
    target(bg, 800, 40, 0);
    auto& slider = bg.add_component<Slider>();
    slider.set_number_of_steps(9);
    // The track spans -400 to 400, so the pointer is at (150 + 400) / 800. Nine steps lie 1/8
    // apart, which makes this 5.5 steps, and the tie goes up to 6/8.
    drag(*runtime, 0, 0, 150, 0);  // to x = 150: 0.6875 of the track, nearest step 0.75
    EXPECT_EQ(slider.value(), 0.75f);
    drag(*runtime, 150, 0, -600, 0);  // past the left end
    EXPECT_EQ(slider.value(), 0.0f);
    release(*runtime);
}

}  // namespace
}  // namespace platform::ui::testing
