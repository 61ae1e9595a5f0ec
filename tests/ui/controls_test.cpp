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

// A quality list like the settings modal's: a 260 x 70 button with its label, under a
// parent that may be scaled.
struct ListFixture {
    SceneObject* object;
    PopupList* list;
};

class PopupListTest : public UiTest {
protected:
    ListFixture make_list(Vec3 at, float parent_scale = 1) {
        SceneObject& modal = make("modal");
        modal.set_local_scale(Vec3{parent_scale, parent_scale, 1});
        SceneObject& o = make_at("QualityList", at, &modal);
        sprite(o, 260, 70).set_depth(13);
        auto& list = o.add_component<PopupList>();
        o.add_component<BoxCollider>().set_size(Vec3{260, 70, 0});
        auto& label = make("Label", &o).add_component<Label>();
        label.set_font_size(32);
        label.set_depth(14);
        list.set_items({"100%", "70%", "30%"});
        list.set_initial_value("70%");
        return {&o, &list};
    }
    static Rect row_bounds(const PopupList& list, std::size_t i) {
        SceneObject* row = list.rows() ? list.rows()->child(i) : nullptr;
        return row ? row->get_component<Sprite>()->bounds() : Rect{};
    }
};

TEST_F(PopupListTest, OpenListShowsOneRowPerItemNextToItself) {
    struct Case {
        const char* name;
        Vec3 at;
        float parent_scale;
        float first_row_top;  // canvas y
        float row_width;
    };
    // Below the list's bottom edge when the rows fit above the canvas bottom (-540), else
    // above its top edge; rows are canvas-sized whatever the parent's scale.
    const Case cases[] = {
        {"room below", {200, 120, 0}, 1, 120 - 35, 260},
        {"near the bottom", {200, -450, 0}, 1, -450 + 35 + 3 * 56, 260},
        {"scaled parent", {400, 240, 0}, 0.5f, 120 - 17.5f, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene = &runtime->load_empty_scene(c.name);
        auto [object, list] = make_list(c.at, c.parent_scale);
        Vec3 centre = object->world_position();
        ASSERT_EQ(tap(*runtime, centre.x, centre.y), object);
        ASSERT_TRUE(list->is_open());
        SceneObject* rows = object->find_child("items");
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(list->rows(), rows);
        ASSERT_EQ(rows->child_count(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SceneObject& row = *rows->child(i);
            auto* background = row.get_component<Sprite>();
            ASSERT_NE(background, nullptr);
            Rect r = background->bounds();
            EXPECT_FLOAT_EQ(r.top, c.first_row_top - 56 * float(i)) << i;
            EXPECT_FLOAT_EQ(r.height(), 56) << i;
            EXPECT_FLOAT_EQ(r.width(), c.row_width) << i;
            EXPECT_FLOAT_EQ(r.center_x(), centre.x) << i;
            EXPECT_GE(background->depth(), PopupList::kRowDepth);
            auto* label = row.get_component_in_children<Label>();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), list->items()[i]);
            EXPECT_EQ(label->font_size(), 32);
            EXPECT_GT(label->depth(), background->depth());
            ASSERT_NE(row.get_component<BoxCollider>(), nullptr);
            EXPECT_EQ(row.get_component<BoxCollider>()->bounds(), r) << i;
        }
        // The current value ("70%") stands out.
        Color current = rows->child(1)->get_component<Sprite>()->color();
        EXPECT_NE(current, rows->child(0)->get_component<Sprite>()->color());
        EXPECT_EQ(rows->child(0)->get_component<Sprite>()->color(), rows->child(2)->get_component<Sprite>()->color());
    }
}

TEST_F(PopupListTest, TappingARowPicksItOverWhatIsUnderIt) {
    auto [object, list] = make_list({200, 120, 0});
    // A button of a screen below the list, where the rows come (depth 20, above the list
    // itself, like the loading overlay).
    SceneObject& under = make_at("under", {200, -60, 0});
    sprite(under, 400, 200).set_depth(20);
    under.add_component<BoxCollider>().set_size(Vec3{400, 200, 0});
    int under_clicks = 0;
    under.add_component<Button>().set_action([&] { ++under_clicks; });
    std::vector<std::string> seen;
    list->on_change.push_back([&](PopupList& l) { seen.push_back(l.value()); });

    tap(*runtime, 200, 120);
    ASSERT_TRUE(list->is_open());
    Rect third = row_bounds(*list, 2);
    SceneObject* third_row = list->rows()->child(2);
    EXPECT_EQ(tap(*runtime, third.center_x(), third.center_y()), third_row);
    EXPECT_EQ(list->value(), "30%");
    EXPECT_EQ(seen, (std::vector<std::string>{"30%"}));
    EXPECT_FALSE(list->is_open());
    EXPECT_EQ(object->find_child("items"), nullptr);
    EXPECT_EQ(under_clicks, 0);

    // Closed, the same point reaches the screen again.
    tap(*runtime, third.center_x(), third.center_y());
    EXPECT_EQ(under_clicks, 1);
    step(1.0 / 60);  // the destroyed rows are freed cleanly
}

TEST_F(PopupListTest, ListClosesOnSecondTapAndWhenItLeavesTheScreen) {
    auto [object, list] = make_list({200, 120, 0});
    SceneObject& modal = *object->parent();

    tap(*runtime, 200, 120);
    ASSERT_NE(list->rows(), nullptr);
    tap(*runtime, 200, 120);  // a second tap on the list itself
    EXPECT_FALSE(list->is_open());
    EXPECT_EQ(object->find_child("items"), nullptr);

    tap(*runtime, 200, 120);
    ASSERT_NE(list->rows(), nullptr);
    modal.set_active(false);
    EXPECT_FALSE(list->is_open());
    EXPECT_EQ(object->find_child("items"), nullptr);
    list->open();  // not on screen: stays closed
    EXPECT_FALSE(list->is_open());
    EXPECT_EQ(object->find_child("items"), nullptr);
    modal.set_active(true);
    EXPECT_FALSE(list->is_open());

    // Reopened by code, then the list's object goes away with its rows.
    list->open();
    ASSERT_EQ(object->find_child("items")->child_count(), 3u);
    list->pick(9);  // out of range: only closes
    EXPECT_EQ(object->find_child("items"), nullptr);
    EXPECT_EQ(list->value(), "70%");
    list->open();
    modal.destroy();
    step(1.0 / 60);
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
