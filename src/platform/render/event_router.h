#pragma once
// Turns SDL's window events into the toolkit's input (canvas coordinates):
//   a press and release without moving more than kTapSlop canvas units   -> ui::tap at the press
//   a press, then moving further                                         -> ui::drag steps, ui::release
//   the mouse wheel over a scroll view's visible area                    -> that view scrolls
//   moving the pointer                                                   -> ui::hover (buttons' looks)
//   pressing it                                                          -> ui::press (the pressed look)
//   typed text                                                           -> the selected text input
//   Esc, Tab, Shift+Tab, Enter, Space, the arrows, Home, End, PageUp,
//   PageDown, Backspace, Delete, Ctrl+C, Ctrl+V                          -> ui::press_key (keyboard.h)
//   closing the window                                                   -> quit_requested()
// Touches arrive as mouse events (SDL's default).

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/render/canvas.h"
#include "platform/scene/scene.h"
#include "platform/ui/keyboard.h"

namespace platform::render {

// What the router passed on to the toolkit, for a session recorder.
struct RoutedInput {
    enum class Kind { Tap, Drag, Release, Wheel, Text, Backspace, Submit, Key };
    Kind kind = Kind::Tap;
    Point point{};            // tap: where; drag: where this step starts; wheel: where
    Point delta{};            // drag: the step; wheel: the notches (x, y)
    SceneObject* hit = nullptr;  // tap: the object that took it (null: nothing)
    std::string text;         // typed text; Key: the key's name as the automation "key" command takes it
    bool edited = false;      // Key: it went to the selected text input
};

class EventRouter {
public:
    static constexpr float kTapSlop = 12.0f;
    static constexpr float kWheelStep = 60.0f;  // canvas units per wheel notch
    static constexpr float kOutside = 1e6f;     // a canvas point beyond every object

    explicit EventRouter(Runtime& runtime) : runtime_(runtime) {}

    // The toolkit's key for an SDL key press, with its name for the automation "key"
    // command; nothing for a key the toolkit does not use.
    struct MappedKey {
        ui::Key key;
        ui::KeyMods mods;
        const char* name;
    };
    static std::optional<MappedKey> map_key(const SDL_Keysym& key);

    // Handles one event, with `transform` mapping the output where it happened.
    void handle(const SDL_Event& event, const CanvasTransform& transform);
    // Handles every pending event.
    void pump(const CanvasTransform& transform);

    bool quit_requested() const { return quit_; }

    // Told of every input after the toolkit has had it.
    void set_observer(std::function<void(const RoutedInput&)> observer) { observer_ = std::move(observer); }

    // Scrolls the innermost scroll view whose visible area contains the canvas point.
    // False when there is none.
    bool wheel(Point canvas, float notches_x, float notches_y);

private:
    Runtime& runtime_;
    bool pressed_ = false;
    bool dragging_ = false;
    Point press_{};
    Point last_{};
    bool quit_ = false;
    std::function<void(const RoutedInput&)> observer_;
    void tell(RoutedInput input) {
        if (observer_) observer_(input);
    }
};

}  // namespace platform::render
