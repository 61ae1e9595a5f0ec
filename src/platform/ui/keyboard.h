#pragma once
// The keyboard: keys fed by the app's event loop (or automation, or a test) in canvas terms.
//
//   ui::press_key(runtime, ui::Key::Tab);                        // the next control gets the focus
//   ui::press_key(runtime, ui::Key::Tab, {.shift = true});       // the one before
//   ui::press_key(runtime, ui::Key::Enter);                      // activates the focused control
//   ui::press_key(runtime, ui::Key::Escape);                     // the topmost back action
//
// What a key does, first match wins:
//   an open popup list     Escape closes it
//   a selected text input  Left/Right/Home/End move the caret, Backspace/Delete erase, Paste
//                          types the clipboard's text, Copy puts the value on the clipboard
//                          (not a secret one), Enter submits, Escape deselects; Tab moves on
//   Escape                 the topmost BackAction runs (a modal's close, a screen's back)
//   Tab, Shift+Tab         the focus moves through the focusable controls in reading order
//                          (top to bottom, then left to right), wrapping around
//   Enter, Space           the focused control is activated as by a tap (a button clicks,
//                          a text input is selected, a popup list opens)
//   Left/Right on a slider its value moves by one step (a tenth without steps)
//   arrows                 the focus moves to the nearest control that way (grids, bets)
//   PageUp, PageDown       the scroll view holding the focus (else the one under the
//                          pointer, else the first on screen) scrolls by most of its height
//
// Focusable: an object active in the hierarchy with an enabled Button, a TextInput that is
// not read-only, a PopupList or a Slider, and an enabled, non-trigger collider that a tap at
// its centre reaches, inside the canvas (nothing above covers it: the topmost modal's
// controls are reachable, the screen under its dimmer is not, nor a modal parked off
// screen). A cell of a scroll view is reachable wherever it is scrolled when nothing covers
// the view; the view scrolls to show the cell that takes the focus.
//
// The focus ring: four bars around the focused control, drawn above everything
// (kFocusRingDepth), shown after a key moved the focus and hidden by a pointer tap (the
// focus stays). It lives in the scene as the object "FocusRing" under the root.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/scene.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

using Action = std::function<void()>;
class TextInput;

enum class Key { Escape, Tab, Enter, Space, Left, Right, Up, Down, Home, End, PageUp, PageDown, Backspace, Delete, Copy, Paste };

struct KeyMods {
    bool shift = false;
    bool ctrl = false;
};

// Whether the key did something.
bool press_key(Runtime& runtime, Key key, KeyMods mods = {});

// "escape", "tab", "shift+tab", "enter", "space", "left", "right", "up", "down", "home",
// "end", "pageup", "pagedown", "backspace", "delete", "ctrl+c", "ctrl+v" (any case);
// nothing for another name.
std::optional<std::pair<Key, KeyMods>> key_from_name(std::string_view name);
// Every name key_from_name knows, for error messages.
const std::vector<std::string>& key_names();

// The focused control's object (nullptr when none), and moving it by code.
SceneObject* focused(Runtime& runtime);
void set_focus(Runtime& runtime, SceneObject* object);
bool focus_ring_shown(Runtime& runtime);
static constexpr int kFocusRingDepth = 40;
// Every focusable control of the scene, in Tab order.
std::vector<SceneObject*> focusable_controls(Runtime& runtime);

// The text input that typed text goes to (nullptr when none).
TextInput* selected_text_input(Runtime& runtime);

// Text inputs' carets blink (the default) or stay steady (automation's screenshots).
void set_caret_blink(Runtime& runtime, bool blinks);

// What Escape does while its object is active in the hierarchy and on screen (its position
// inside the canvas: a modal parked off screen does not count): clicks its button (when
// the button is enabled: a close button still counting down does nothing) or runs its
// actions. The topmost one runs: the highest priority, which is by default the drawing depth
// of its object (its own widget, else the lowest below it, as taps see it), so an open modal
// wins over the screen under it; on a tie the later in hierarchy order. Only that one runs,
// even when it does nothing.
//
// Layout: {"type": "BackAction", "fields": {"button": {"ref": "SettingsModal/CloseButton"}}}
// or {"type": "BackAction", "fields": {"onBack": [{target, component, method}]}}; "priority"
// sets the order. Code: obj.add_component<ui::BackAction>().set_action([] { ... }).
class BackAction : public Component {
public:
    SceneObject* button() const { return button_.get(); }
    void set_button(SceneObject* button) { button_ = handle_of(button); }
    void set_action(Action action) { actions_ = {std::move(action)}; }
    void set_actions(std::vector<Action> actions) { actions_ = std::move(actions); }
    std::optional<int> priority() const { return priority_; }
    void set_priority(int priority) { priority_ = priority; }
    int effective_priority() const;
    // Runs it; whether something ran.
    bool run();

private:
    ObjectHandle button_;
    std::vector<Action> actions_;
    std::optional<int> priority_;
};

// The topmost active BackAction of the scene, nullptr when none.
BackAction* topmost_back_action(Runtime& runtime);

}  // namespace platform::ui
