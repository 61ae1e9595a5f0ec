// The keyboard and the controls' feedback: text fields (caret, editing, scrolling, the
// clipboard), the focus (Tab order, arrows, the ring, what a modal covers), Escape's back
// actions, the buttons' looks and the slider's thumb.

#include <string>

#include "platform/system/clipboard.h"
#include "ui_fixture.h"

namespace platform::ui::testing {
namespace {

// Ten units per character, twenty per line: positions a test can reckon by hand.
class CharMetrics final : public TextMetrics {
public:
    float line_width(std::string_view text, int) const override {
        float n = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) n += 10;
        return n;
    }
    float line_height(int) const override { return 20; }
};

class KeyboardTest : public UiTest {
protected:
    KeyboardTest() {
        runtime->services().set<TextMetrics>(std::make_shared<CharMetrics>());
        auto board = std::make_shared<system::MemoryClipboard>();
        clipboard = board.get();
        runtime->services().set<system::Clipboard>(board);
    }

    // A field 100 units wide (ten characters) at the origin, its label a child.
    TextInput& field(const std::string& name = "field", Vec3 at = {}) {
        SceneObject& o = make_at(name, at);
        o.add_component<BoxCollider>().set_size({120, 40, 0});
        auto& label = make("Label", &o).add_component<Label>();
        label.set_size(100, 30);
        label.set_alignment(TextAlignment::Left);
        return o.add_component<TextInput>();
    }
    Button& button(const std::string& name, Vec3 at, int depth = 1, SceneObject* parent = nullptr) {
        SceneObject& o = make_at(name, at, parent);
        sprite(o, 100, 60).set_depth(depth);
        o.add_component<BoxCollider>().set_size({100, 60, 0});
        auto& b = o.add_component<Button>();
        b.set_action([this, name] { clicked.push_back(name); });
        return b;
    }
    bool key(Key k, KeyMods mods = {}) { return press_key(*runtime, k, mods); }
    std::string focus_name() {
        SceneObject* f = focused(*runtime);
        return f ? f->name() : "";
    }
    SceneObject* caret_of(TextInput& in) { return in.object().find_child("Label/Caret"); }

    system::MemoryClipboard* clipboard = nullptr;
    std::vector<std::string> clicked;
};

TEST_F(KeyboardTest, TextFieldEditsAtTheCaretByWholeCharacters) {
    TextInput& in = field();
    tap_object(in.object());
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string value;
        std::size_t caret_chars;  // characters before the caret
    } steps[] = {
        {"types Cyrillic", [&] { type_text(*runtime, "Привет"); }, "Привет", 6},
        {"Left twice", [&] { key(Key::Left); key(Key::Left); }, "Привет", 4},
        {"types an emoji inside", [&] { type_text(*runtime, "🙂"); }, "Прив🙂ет", 5},
        {"Backspace takes the emoji whole", [&] { key(Key::Backspace); }, "Привет", 4},
        {"Delete takes the letter after", [&] { key(Key::Delete); }, "Привт", 4},
        {"Home", [&] { key(Key::Home); }, "Привт", 0},
        {"Backspace at the start does nothing", [&] { key(Key::Backspace); }, "Привт", 0},
        {"End", [&] { key(Key::End); }, "Привт", 5},
        {"Delete at the end does nothing", [&] { key(Key::Delete); }, "Привт", 5},
        {"Right at the end stays", [&] { key(Key::Right); }, "Привт", 5},
        {"a pasted line break is left out", [&] { type_text(*runtime, "a\r\nb\t"); }, "Привтab", 7},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(in.value(), s.value) << s.what;
        std::size_t chars = 0;
        for (std::size_t i = 0; i < in.caret(); ++i)
            if ((static_cast<unsigned char>(in.value()[i]) & 0xC0) != 0x80) ++chars;
        EXPECT_EQ(chars, s.caret_chars) << s.what;
    }

    // The limit holds for text typed in the middle too.
    in.set_character_limit(8);
    key(Key::Home);
    type_text(*runtime, "XYZ");
    EXPECT_EQ(in.value(), "XПривтab");
}

TEST_F(KeyboardTest, ALongValueScrollsSoTheCaretStaysInsideTheField) {
    TextInput& in = field();
    Label& label = *in.object().find_child("Label")->get_component<Label>();
    tap_object(in.object());
    // A 56-character trade link: 560 units in a 100-unit field.
    std::string link = "https://trade.example/t/new/?partner=1234567&token=abcdE";
    ASSERT_EQ(link.size(), 56u);
    type_text(*runtime, link);
    step(0.01);
    ASSERT_TRUE(label.scroll_offset());
    SceneObject* caret = caret_of(in);
    ASSERT_NE(caret, nullptr);
    auto caret_inside = [&] {
        float x = caret->local_position().x;
        return x >= -50 && x <= 50;
    };
    EXPECT_TRUE(caret_inside()) << caret->local_position().x;
    EXPECT_GT(in.scroll(), 450);  // the end is in sight

    key(Key::Home);
    EXPECT_EQ(in.scroll(), 0);
    EXPECT_TRUE(caret_inside());
    for (int i = 0; i < 20; ++i) key(Key::Right);
    EXPECT_TRUE(caret_inside()) << caret->local_position().x;
    float scrolled = in.scroll();
    EXPECT_GT(scrolled, 0);
    key(Key::Left);  // still inside: the text does not move
    EXPECT_EQ(in.scroll(), scrolled);

    // A short value sits where its alignment puts it.
    in.set_value("abc");
    step(0.01);
    EXPECT_EQ(in.scroll(), 0);
    EXPECT_EQ(*label.scroll_offset(), 0);
}

TEST_F(KeyboardTest, CaretBlinksOnTheClockOrStaysSteady) {
    TextInput& in = field();
    tap_object(in.object());
    step(0.1);
    SceneObject* caret = caret_of(in);
    ASSERT_NE(caret, nullptr);
    EXPECT_TRUE(caret->active_self());
    step(0.5);  // 0.6 s: the dark half
    EXPECT_FALSE(caret->active_self());
    type_text(*runtime, "a");  // an edit shows it again
    step(0.01);
    EXPECT_TRUE(caret->active_self());

    set_caret_blink(*runtime, false);
    for (int i = 0; i < 10; ++i) {
        step(0.13);
        EXPECT_TRUE(caret->active_self()) << i;
    }
    in.deselect();
    step(0.01);
    EXPECT_FALSE(caret->active_self());
}

TEST_F(KeyboardTest, CopyAndPasteGoThroughTheClipboardButNeverCopyASecret) {
    TextInput& in = field();
    tap_object(in.object());
    ASSERT_TRUE(clipboard->set_text("Код 🙂"));
    EXPECT_TRUE(key(Key::Paste, {.ctrl = true}));
    EXPECT_EQ(in.value(), "Код 🙂");
    ASSERT_TRUE(clipboard->set_text(""));
    EXPECT_TRUE(key(Key::Copy, {.ctrl = true}));
    EXPECT_EQ(*clipboard->text(), "Код 🙂");

    in.set_secret(true);
    ASSERT_TRUE(clipboard->set_text("before"));
    EXPECT_FALSE(key(Key::Copy, {.ctrl = true}));
    EXPECT_EQ(*clipboard->text(), "before");
}

TEST_F(KeyboardTest, EnterSubmitsTheFieldAndEscapeLeavesIt) {
    TextInput& in = field();
    int submits = 0;
    in.on_submit.push_back([&] { ++submits; });
    tap_object(in.object());
    type_text(*runtime, "PROMO1");
    EXPECT_TRUE(key(Key::Enter));
    EXPECT_EQ(submits, 1);
    EXPECT_FALSE(in.selected());

    tap_object(in.object());
    EXPECT_TRUE(key(Key::Escape));
    EXPECT_FALSE(in.selected());
    type_text(*runtime, "x");
    EXPECT_EQ(in.value(), "PROMO1");

    // A field whose screen goes away stops taking keys.
    tap_object(in.object());
    in.object().set_active(false);
    EXPECT_FALSE(in.selected());
}

TEST_F(KeyboardTest, TabWalksTheControlsInReadingOrderAndEnterActivates) {
    // A 2 x 2 grid of buttons, a disabled one and a field below.
    button("a", {-100, 100, 0});
    button("b", {100, 100, 0});
    button("c", {-100, 0, 0});
    button("d", {100, 0, 0});
    button("off", {0, -100, 0}).set_enabled(false);
    TextInput& in = field("field", {0, -200, 0});

    std::vector<std::string> order;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(key(Key::Tab));
        order.push_back(focus_name());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "field", "a"}));
    key(Key::Tab, {.shift = true});
    EXPECT_EQ(focus_name(), "field");
    EXPECT_TRUE(focus_ring_shown(*runtime));

    // The ring stands around the focused control, outside its collider.
    set_focus(*runtime, scene->root().find_child("d"));
    SceneObject* ring = scene->root().find_child("FocusRing");
    ASSERT_NE(ring, nullptr);
    auto* top = ring->find_child("Top")->get_component<Sprite>();
    EXPECT_GT(top->bounds().bottom, 30);
    EXPECT_GE(top->bounds().width(), 100);
    EXPECT_EQ(top->depth(), kFocusRingDepth);

    // Arrows move in the grid.
    struct Move {
        Key key;
        const char* to;
    } moves[] = {{Key::Up, "b"}, {Key::Left, "a"}, {Key::Down, "c"}, {Key::Right, "d"}, {Key::Right, "d"}};
    for (const auto& m : moves) {
        key(m.key);
        EXPECT_EQ(focus_name(), m.to);
    }

    EXPECT_TRUE(key(Key::Enter));
    EXPECT_TRUE(key(Key::Space));
    EXPECT_EQ(clicked, (std::vector<std::string>{"d", "d"}));

    // Enter on the field selects it; then Tab leaves it for the next control.
    set_focus(*runtime, &in.object());
    key(Key::Enter);
    EXPECT_TRUE(in.selected());
    key(Key::Tab);
    EXPECT_FALSE(in.selected());
    EXPECT_EQ(focus_name(), "a");

    // A tap hides the ring; the focus stays.
    tap(*runtime, 1000, 1000);
    EXPECT_FALSE(focus_ring_shown(*runtime));
    EXPECT_EQ(focus_name(), "a");
}

TEST_F(KeyboardTest, AnOpenModalKeepsTheFocusAndEscapeToItself) {
    button("screen_button", {-300, 0, 0});
    SceneObject& screen = make("Screen");
    int screen_back = 0;
    screen.add_component<BackAction>().set_action([&] { ++screen_back; });

    // The modal: a dimmer that takes every tap, a plate, its two buttons.
    SceneObject& modal = make("Modal");
    sprite(modal, 1920, 1080).set_depth(10);
    modal.add_component<BoxCollider>().set_size({1920, 1080, 0});
    Button& close = button("Close", {100, 0, 0}, 12, &modal);
    button("Ok", {-100, 0, 0}, 12, &modal);
    modal.add_component<BackAction>().set_button(&close.object());

    auto names = [&] {
        std::vector<std::string> out;
        for (SceneObject* o : focusable_controls(*runtime)) out.push_back(o->name());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Ok", "Close"}));

    // Escape clicks the modal's close button, not the screen's back.
    EXPECT_TRUE(key(Key::Escape));
    EXPECT_EQ(clicked, (std::vector<std::string>{"Close"}));
    EXPECT_EQ(screen_back, 0);

    // A close button still counting down: Escape does nothing at all.
    close.set_enabled(false);
    EXPECT_FALSE(key(Key::Escape));
    EXPECT_EQ(screen_back, 0);

    modal.set_active(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"screen_button"}));
    EXPECT_TRUE(key(Key::Escape));
    EXPECT_EQ(screen_back, 1);
}

TEST_F(KeyboardTest, ButtonsLookHoveredPressedAndDisabled) {
    Button& b = button("b", {0, 0, 0});
    EXPECT_EQ(b.look(), ButtonLook::Normal);
    hover(*runtime, 0, 0);
    EXPECT_EQ(b.look(), ButtonLook::Hover);
    hover(*runtime, 500, 500);
    EXPECT_EQ(b.look(), ButtonLook::Normal);

    // A window's press holds the look until the release, and a moment after.
    press(*runtime, 0, 0);
    step(0.5);
    EXPECT_EQ(b.look(), ButtonLook::Pressed);
    tap(*runtime, 0, 0);
    EXPECT_EQ(b.look(), ButtonLook::Pressed);
    EXPECT_FALSE(runtime->idle());  // a screenshot when idle never catches it
    step(Button::kPressedLook + 0.01);
    EXPECT_EQ(b.look(), ButtonLook::Normal);

    // A headless tap on the object shows it too.
    tap_object(b.object());
    EXPECT_EQ(b.look(), ButtonLook::Pressed);
    step(Button::kPressedLook + 0.01);
    EXPECT_EQ(b.look(), ButtonLook::Normal);

    b.set_enabled(false);
    hover(*runtime, 0, 0);
    EXPECT_EQ(b.look(), ButtonLook::Disabled);
}

TEST_F(KeyboardTest, SliderThumbFollowsTheValueAndTheArrowsStepIt) {
    SceneObject& o = make("slider");
    sprite(o, 800, 36);
    o.add_component<BoxCollider>().set_size({820, 70, 0});
    SceneObject& thumb = make("Thumb", &o);
    sprite(thumb, 56, 56);
    auto& slider = o.add_component<Slider>();
    slider.set_number_of_steps(9);
    step(0.01);
    EXPECT_FLOAT_EQ(thumb.local_position().x, -400);
    slider.set_value(0.5f);
    EXPECT_FLOAT_EQ(thumb.local_position().x, 0);

    set_focus(*runtime, &o);
    key(Key::Right);
    EXPECT_FLOAT_EQ(slider.value(), 0.625f);
    EXPECT_FLOAT_EQ(thumb.local_position().x, 100);
    key(Key::Left);
    key(Key::Left);
    EXPECT_FLOAT_EQ(slider.value(), 0.375f);
}

TEST_F(KeyboardTest, PageDownScrollsTheListUnderThePointer) {
    SceneObject& panel = make_at("panel", {0, 0, 0});
    Panel& p = panel.add_component<Panel>();
    p.set_clipping(true);
    p.set_clip_size({600, 400, 0});
    panel.add_component<ScrollView>().set_movement(Movement::Vertical);
    SceneObject& content = make("content", &panel);
    for (int i = 0; i < 20; ++i) sprite(make_at("row" + std::to_string(i), {0, 150 - 100.0f * float(i), 0}, &content), 600, 100);
    float before = panel.local_position().y;
    EXPECT_TRUE(key(Key::PageDown));
    run_for(2);
    EXPECT_GT(panel.local_position().y, before + 100);
    float after = panel.local_position().y;
    EXPECT_TRUE(key(Key::PageUp));
    run_for(2);
    EXPECT_LT(panel.local_position().y, after);
}

// A list of ten buttons in a view with room for two: Tab and the arrows reach every one,
// the list scrolls to show the one focused, the ring never stands outside the list.
TEST_F(KeyboardTest, FocusReachesCellsScrolledOutOfSightAndScrollsToThem) {
    SceneObject& panel = make_at("panel", {0, 0, 0});
    Panel& p = panel.add_component<Panel>();
    p.set_clipping(true);
    p.set_clip_size({600, 200, 0});
    panel.add_component<ScrollView>().set_movement(Movement::Vertical);
    for (int i = 0; i < 10; ++i) button("row" + std::to_string(i), {0, 50 - 100.0f * float(i), 0}, 1, &panel);

    EXPECT_EQ(focusable_controls(*runtime).size(), 10u);
    for (int i = 0; i < 10; ++i) {
        key(i == 0 ? Key::Tab : Key::Down);
        ASSERT_EQ(focus_name(), "row" + std::to_string(i));
        run_for(1);
        Rect r = focused(*runtime)->get_component<BoxCollider>()->bounds();
        EXPECT_GE(r.bottom, p.clip_rect().bottom - 0.5f) << i;
        EXPECT_LE(r.top, p.clip_rect().top + 0.5f) << i;
    }
    key(Key::Enter);
    EXPECT_EQ(clicked, (std::vector<std::string>{"row9"}));

    // Scrolled away by the page keys: the ring steps aside until the focus moves again.
    key(Key::PageUp);
    key(Key::PageUp);
    key(Key::PageUp);
    run_for(1);
    step(0.01);
    EXPECT_FALSE(focus_ring_shown(*runtime));

    // Under a modal the list's hidden cells are out of reach too.
    SceneObject& modal = make("Modal");
    sprite(modal, 1920, 1080).set_depth(10);
    modal.add_component<BoxCollider>().set_size({1920, 1080, 0});
    EXPECT_TRUE(focusable_controls(*runtime).empty());
}

// A popup list from the keyboard: Enter opens it on the current row, Down and Enter pick
// the next, and the focus is back on the list; Escape closes it unchanged.
TEST_F(KeyboardTest, APopupListOpensOnItsCurrentRowAndGivesTheFocusBack) {
    SceneObject& o = make_at("quality", {0, 200, 0});
    sprite(o, 260, 70);
    o.add_component<BoxCollider>().set_size({260, 70, 0});
    auto& list = o.add_component<PopupList>();
    list.set_items({"100%", "70%", "30%"});
    list.set_initial_value("70%");

    set_focus(*runtime, &o);
    EXPECT_TRUE(key(Key::Enter));
    ASSERT_TRUE(list.is_open());
    EXPECT_EQ(focused(*runtime), list.rows()->child(1));
    key(Key::Down);
    EXPECT_EQ(focused(*runtime), list.rows()->child(2));
    key(Key::Enter);
    EXPECT_FALSE(list.is_open());
    EXPECT_EQ(list.value(), "30%");
    EXPECT_EQ(focus_name(), "quality");

    key(Key::Space);
    ASSERT_TRUE(list.is_open());
    EXPECT_TRUE(key(Key::Escape));
    EXPECT_FALSE(list.is_open());
    EXPECT_EQ(list.value(), "30%");
    EXPECT_EQ(focus_name(), "quality");
}

TEST(KeyNames, NamesReadInAnyCase) {
    struct Case {
        const char* name;
        Key key;
        bool shift, ctrl;
    } cases[] = {{"Escape", Key::Escape, false, false}, {"shift+tab", Key::Tab, true, false},
                 {"CTRL+V", Key::Paste, false, true},   {"PageDown", Key::PageDown, false, false},
                 {"space", Key::Space, false, false}};
    for (const auto& c : cases) {
        auto k = key_from_name(c.name);
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ(k->first, c.key) << c.name;
        EXPECT_EQ(k->second.shift, c.shift) << c.name;
        EXPECT_EQ(k->second.ctrl, c.ctrl) << c.name;
    }
    EXPECT_FALSE(key_from_name("F13"));
}

}  // namespace
}  // namespace platform::ui::testing
