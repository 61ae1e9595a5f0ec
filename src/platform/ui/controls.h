#pragma once
// Interactive controls: Button, ProgressBar, Slider, PopupList, TextInput.
//
//   auto* button = obj.get_component<ui::Button>();
//   button->set_enabled(false);
//   button->set_action([] { sell(); close(); });     // replaces every click action
//   button->add_action([] { ... });                  // runs after the earlier ones
//
//   bar.set_value(1.5f);   // value() == 1: clamped to 0..1; the fill shows it
//
//   slider.set_number_of_steps(9);                   // values 0, 0.125, ..., 1
//   slider.on_change.push_back([](ui::Slider& s) { use(s.value()); });
//
//   list.clear_items(); list.add_item("100%"); list.set_value("70%");
//   list.on_change.push_back([](ui::PopupList& l) { store(l.value()); });
//   ui::tap_object(list.object());                   // opens: rows under "items"
//
// Layout-bound actions ("onClick", "onChange", "onSubmit" fields) are lists of
// {target, component, method}; the method must be registered on that component class, or
// the layout fails to load. A bound notification handler with no arguments finds the
// control that raised it with Slider::sender / PopupList::sender.
//
// Taps arrive through the object's collider (input.h): a disabled button ignores them, and
// so does a button busy with the action its last tap started (action_guard.h).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/scene.h"

namespace platform::ui {

class UiSystem;  // internal, ui_system.h
class Label;

using Action = std::function<void()>;

// How a button is drawn: the renderer lightens its plate under the pointer, darkens it
// while pressed (the pointer held on it, or a moment after a tap that came without a
// press), and greys it out and fades it, text included, when disabled.
enum class ButtonLook { Normal, Hover, Pressed, Disabled };

class Button : public Component {
public:
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }
    ButtonLook look() const;
    static constexpr double kPressedLook = 0.15;  // seconds a tap shows the pressed look

    const std::vector<Action>& actions() const { return actions_; }
    void add_action(Action action) { actions_.push_back(std::move(action)); }
    // Replaces every click action by this one.
    void set_action(Action action);
    void set_actions(std::vector<Action> actions) { actions_ = std::move(actions); }
    void clear_actions() { actions_.clear(); }

    // Runs the actions in order when enabled and not busy with an action an earlier click
    // started (action_guard.h; an action that replaces the actions does not change the ones
    // running for this click). Returns whether it ran. Every activation (a tap, a key) comes
    // here or to ui::tap_object, so the one-action guard holds for all of them.
    bool click();
    void on_tapped() override { click(); }

private:
    bool enabled_ = true;
    std::vector<Action> actions_;
};

// A bar whose fill (the foreground object's widget) shows value() from the left.
class ProgressBar : public Component {
public:
    float value() const { return value_; }
    // Clamped to 0..1 (not-a-number reads as 0); a stepped slider also snaps to its steps.
    void set_value(float value);
    SceneObject* foreground() const { return foreground_.get(); }
    void set_foreground(SceneObject* foreground);
    // Redraws the fill (after its size changed).
    void refresh();

    void on_created() override { refresh(); }

protected:
    virtual float normalize(float value) const;
    virtual void changed() {}
    float value_ = 0;

private:
    ObjectHandle foreground_;
};

// A progress bar the player drags, with a thumb at the end of the fill: the object of
// set_thumb (layout field "thumb"), else a child named "Thumb", placed again whenever the
// value changes. Steps: 0 or 1 is continuous; n >= 2 snaps the value to
// k / (n - 1). The change notification fires once for the initial value, in the first frame
// the slider is active (after every component's first-frame callback of that frame), then
// on every change of the value.
class Slider : public ProgressBar {
public:
    int number_of_steps() const { return steps_; }
    void set_number_of_steps(int steps);
    SceneObject* thumb() const;
    void set_thumb(SceneObject* thumb);
    void place_thumb();
    std::vector<std::function<void(Slider&)>> on_change;

    // Sets the value from a canvas x inside the slider's own widget (a tap or a drag).
    void set_value_from_point(float canvas_x);
    void on_tapped() override;

    // The slider whose change notification is running in this runtime; nullptr otherwise.
    static Slider* sender(Runtime& runtime);

    void on_first_frame() override;
    void on_destroyed() override;
    ~Slider() override;
    // Fires the pending initial notification; called by the toolkit's frame hook.
    void fire_initial();

protected:
    float normalize(float value) const override;
    void changed() override;

private:
    int steps_ = 0;
    ObjectHandle thumb_;
    std::weak_ptr<UiSystem> system_;
    bool started_ = false;
    bool initial_pending_ = false;
    void notify();
};

class PopupList : public Component {
public:
    const std::vector<std::string>& items() const { return items_; }
    void clear_items() { items_.clear(); }
    void add_item(std::string item) { items_.push_back(std::move(item)); }
    void set_items(std::vector<std::string> items) { items_ = std::move(items); }

    const std::string& value() const { return value_; }
    // Notifies on_change when the value differs from the current one.
    void set_value(std::string value);
    // Sets the value without notifying (a layout's initial value).
    void set_initial_value(std::string value) { value_ = std::move(value); }
    std::vector<std::function<void(PopupList&)>> on_change;

    // The list of items shown by a tap; the player picks one by index.
    //
    // Open, the list shows a child object "items" with one row per item ("0", "1", ...:
    // a Sprite, a Label with the item's text, a BoxCollider and a Button that picks it),
    // right below the list's own widget, or above it when the rows would pass the canvas
    // bottom. The rows are drawn at kRowDepth and up, above every screen, so they draw on
    // top and take taps first; the current value's row is highlighted. Closing (a pick, a
    // second tap on the list, close(), the list's object leaving the hierarchy) destroys
    // them. An inactive list does not open.
    static constexpr int kRowDepth = 30;
    static constexpr float kRowHeight = 56;
    static constexpr float kDefaultRowWidth = 320;
    bool is_open() const { return open_; }
    void open();
    void close();
    void on_tapped() override;
    // Closes the list and sets the value to the item (an index out of range only closes).
    void pick(std::size_t index);
    // The shown rows' object; nullptr when closed.
    SceneObject* rows() const { return rows_.get(); }

    void on_deactivated() override { close(); }

    static PopupList* sender(Runtime& runtime);

private:
    std::vector<std::string> items_;
    std::string value_;
    bool open_ = false;
    ObjectHandle rows_;
    void build_rows();
};

// An editable text. A tap selects it (not when read-only); typed text goes to the selected
// input (input.h), at the caret. The label object (default: the first Label on the object
// or below it) shows the value. on_change runs for the player's edits, on_submit when the
// player confirms; setting the value from code notifies neither and puts the caret at the
// end.
//
// The field: the label shows the value on one line, cut at the box's sides and scrolled so
// that the caret stays inside (with the renderer's text metrics; without them the label
// fits its text as any label). While selected, a caret (a thin bar, child "Caret" of the
// label's object) stands after the character before it; it blinks each kCaretBlinkPeriod
// seconds of the runtime's clock, shown for the first half and from every edit or move,
// or stays steady when blinking is off (set_caret_blink in input.h: screenshots under
// automation take it steady).
class TextInput : public Component {
public:
    const std::string& value() const { return value_; }
    void set_value(std::string value);
    bool read_only() const { return read_only_; }
    void set_read_only(bool read_only);
    // Hides the entry line the on-screen keyboard shows above itself.
    bool hide_input() const { return hide_input_; }
    void set_hide_input(bool hide) { hide_input_ = hide; }
    // Holds something secret (an access code): what the player types here is never written
    // out by a session recording (layout field "secret"), and never copied to the clipboard.
    bool secret() const { return secret_; }
    void set_secret(bool secret) { secret_ = secret; }
    // 0: no limit; counted in UTF-8 characters.
    int character_limit() const { return character_limit_; }
    void set_character_limit(int limit) { character_limit_ = limit; }
    SceneObject* label() const { return label_.get(); }
    void set_label(SceneObject* label);

    bool selected() const { return selected_; }
    void select();
    void deselect();
    // Editing by the player (ignored when read-only). Typed text goes in at the caret, cut to
    // the character limit; line breaks and other control characters are left out (a pasted
    // link often ends with one).
    void type(std::string_view utf8);
    void backspace();       // the character before the caret
    void delete_forward();  // the character after it
    void submit();

    // The caret: a byte offset into value() at the start of a character (value().size() at
    // the end). Moves go by whole UTF-8 characters.
    std::size_t caret() const { return caret_; }
    void set_caret(std::size_t offset);
    void caret_left();
    void caret_right();
    void caret_home() { set_caret(0); }
    void caret_end() { set_caret(value_.size()); }
    static constexpr double kCaretBlinkPeriod = 1.0;
    // Whether the caret is drawn now.
    bool caret_visible() const;
    // How far the text is scrolled left inside the field, in the label's units.
    float scroll() const { return scroll_; }

    std::vector<Action> on_change;
    std::vector<Action> on_submit;

    void on_tapped() override { select(); }
    // Layout fields may come in any order: the limit applies to the layout's value too.
    void on_created() override { set_value(value_); }
    // Typing into a field that is no longer on screen would change it unseen.
    void on_deactivated() override { deselect(); }
    void on_update() override { arrange(); }
    void on_destroyed() override;

private:
    std::string value_;
    std::size_t caret_ = 0;
    float scroll_ = 0;
    double blink_from_ = 0;
    bool read_only_ = false;
    bool hide_input_ = false;
    bool secret_ = false;
    int character_limit_ = 0;
    bool selected_ = false;
    ObjectHandle label_;
    ObjectHandle caret_object_;
    Label* shown_label() const;
    void show();
    void edit(std::string value, std::size_t caret);
    void restart_blink();
    // Places the text and the caret in the field (scroll offset, caret position and look).
    void arrange();
};

}  // namespace platform::ui
