#include <cmath>
#include <limits>

#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

using ControlsTest = UiTest;

TEST_F(ControlsTest, ProgressBarClampsAndShowsItsFill) {
    SceneObject& bar_obj = make("rank_slider");
    Sprite& fill = sprite(make("Foreground", &bar_obj), 400, 20);
    auto& bar = bar_obj.add_component<ProgressBar>();
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0.25f, 0.25f}, {-0.5f, 0}, {1.5f, 1}, {1, 1}, {0, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}, {0.999f, 0.999f}};
    for (Case c : cases) {
        bar.set_value(c.in);
        EXPECT_EQ(bar.value(), c.out) << c.in;
        EXPECT_EQ(fill.draw_region(), (Rect{0, 0, c.out, 1})) << c.in;
    }
}

TEST_F(ControlsTest, SliderSnapsToExactSteps) {
    auto& slider = make("sliderBackground").add_component<Slider>();
    slider.set_number_of_steps(9);
    for (int k = 0; k <= 8; ++k) {
        slider.set_value(float(k) / 8 + 0.03f);
        // exact float equality: the roulette's amount table is looked up with it
        EXPECT_EQ(slider.value(), float(k) * 0.125f) << k;
    }
    slider.set_value(0.49f);
    EXPECT_EQ(slider.value(), 0.5f);
}

// Finds its widgets on the first frame, like the roulette's amount label.
class AmountHandler : public Component {
public:
    Slider* slider = nullptr;
    bool ready = false;
    std::vector<std::pair<bool, float>> calls;
    void on_first_frame() override { ready = true; }
    void OnChange() { calls.emplace_back(ready, Slider::sender(runtime())->value()); }
};

TEST_F(ControlsTest, SliderFiresOnceForTheInitialValueThenOnChanges) {
    SceneObject& background = make("sliderBackground");
    Sprite& track = sprite(background, 800, 40);
    (void)track;
    auto& slider = background.add_component<Slider>();
    slider.set_number_of_steps(9);
    slider.set_value(0.5f);
    // The handler sits later in the hierarchy: its first frame comes after the slider's.
    auto& handler = make("amount").add_component<AmountHandler>();
    slider.on_change.push_back([&](Slider&) { handler.OnChange(); });

    slider.set_value(0.625f);  // before the first frame: reported as the initial value
    EXPECT_TRUE(handler.calls.empty());
    step(1.0 / 60);
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0], (std::pair<bool, float>{true, 0.625f}));
    step(1.0 / 60, 3);
    EXPECT_EQ(handler.calls.size(), 1u);

    slider.set_value(0.63f);  // snaps to the same step: no change
    EXPECT_EQ(handler.calls.size(), 1u);
    slider.set_value(1.0f);
    ASSERT_EQ(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls[1].second, 1.0f);
    EXPECT_EQ(Slider::sender(*runtime), nullptr);

    // A tap lands where the pointer is: (0, 0) is the middle of the track.
    tap_object(background);
    EXPECT_EQ(slider.value(), 0.5f);
}

TEST_F(ControlsTest, PopupListNotifiesOnlyRealChanges) {
    auto& list = make("quality").add_component<PopupList>();
    for (const char* q : {"100%", "70%", "30%"}) list.add_item(q);
    list.set_initial_value("100%");
    std::vector<std::string> seen;
    list.on_change.push_back([&](PopupList& l) {
        EXPECT_EQ(PopupList::sender(*runtime), &l);
        seen.push_back(l.value());
    });
    list.set_value("100%");
    EXPECT_TRUE(seen.empty());
    tap_object(list.object());
    EXPECT_TRUE(list.is_open());
    list.pick(1);
    EXPECT_FALSE(list.is_open());
    list.pick(7);  // out of range: only closes
    list.set_value("30%");
    EXPECT_EQ(seen, (std::vector<std::string>{"70%", "30%"}));
    EXPECT_EQ(PopupList::sender(*runtime), nullptr);
}

TEST_F(ControlsTest, ButtonReplacesItsActionsAndIgnoresTapsWhenDisabled) {
    auto& button = make("sellButton").add_component<Button>();
    std::vector<std::string> ran;
    button.add_action([&] { ran.push_back("old sell"); });
    button.add_action([&] { ran.push_back("close"); });
    button.set_action([&] { ran.push_back("new sell"); });
    tap_object(button.object());
    EXPECT_EQ(ran, std::vector<std::string>{"new sell"});

    // An action that replaces the actions: this click still runs the list it started with.
    ran.clear();
    button.set_actions({[&] {
                            ran.push_back("first");
                            button.set_action([&] { ran.push_back("replacement"); });
                        },
                        [&] { ran.push_back("second"); }});
    tap_object(button.object());
    tap_object(button.object());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "replacement"}));

    ran.clear();
    button.set_enabled(false);
    tap_object(button.object());
    EXPECT_FALSE(button.click());
    EXPECT_TRUE(ran.empty());
}

TEST_F(ControlsTest, TextInputEditingFollowsItsFlags) {
    SceneObject& input_obj = make("enter_promo_input");
    auto& shown = make("Label", &input_obj).add_component<Label>();
    auto& input = input_obj.add_component<TextInput>();
    int changes = 0, submits = 0;
    input.on_change.push_back([&] { ++changes; });
    input.on_submit.push_back([&] { ++submits; });
    input.set_value("from code");  // no notification
    EXPECT_EQ(shown.text(), "from code");
    EXPECT_EQ(changes, 0);

    input.set_value("");
    tap_object(input_obj);
    type_text(*runtime, "Прив");
    backspace(*runtime);  // one whole Cyrillic letter
    EXPECT_EQ(input.value(), "При");
    EXPECT_EQ(shown.text(), "При");
    EXPECT_EQ(changes, 2);
    submit(*runtime);
    EXPECT_EQ(submits, 1);
    EXPECT_FALSE(input.selected());

    input.set_character_limit(4);
    input.set_value("ABCDEFG");
    EXPECT_EQ(input.value(), "ABCD");

    input.set_read_only(true);
    input.set_hide_input(true);
    tap_object(input_obj);
    type_text(*runtime, "x");
    EXPECT_FALSE(input.selected());
    EXPECT_EQ(input.value(), "ABCD");
}

}  // namespace
}  // namespace platform::ui::testing
