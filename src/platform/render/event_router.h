#pragma once
// Turns SDL's window events into the toolkit's input (canvas coordinates):
//   a press and release without moving more than kTapSlop canvas units   -> ui::tap at the press
//   a press, then moving further                                         -> ui::drag steps, ui::release
//   the mouse wheel over a scroll view's visible area                    -> that view scrolls
//   typed text, Backspace, Return, Ctrl+V (the clipboard's text)          -> the selected text input
//   closing the window                                                   -> quit_requested()
// Touches arrive as mouse events (SDL's default).

#include <SDL.h>

#include <functional>
#include <string>

#include "platform/render/canvas.h"
#include "platform/scene/scene.h"

namespace platform::render {

// What the router passed on to the toolkit, for a session recorder.
struct RoutedInput {
    enum class Kind { Tap, Drag, Release, Wheel, Text, Backspace, Submit };
    Kind kind = Kind::Tap;
    Point point{};            // tap: where; drag: where this step starts; wheel: where
    Point delta{};            // drag: the step; wheel: the notches (x, y)
    SceneObject* hit = nullptr;  // tap: the object that took it (null: nothing)
    std::string text;         // typed text
};

class EventRouter {
public:
    static constexpr float kTapSlop = 12.0f;
    static constexpr float kWheelStep = 60.0f;  // canvas units per wheel notch

    explicit EventRouter(Runtime& runtime) : runtime_(runtime) {}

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
