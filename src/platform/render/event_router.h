#pragma once
// Turns SDL's window events into the toolkit's input (canvas coordinates):
//   a press and release without moving more than kTapSlop canvas units   -> ui::tap at the press
//   a press, then moving further                                         -> ui::drag steps, ui::release
//   the mouse wheel over a scroll view's visible area                    -> that view scrolls
//   typed text, Backspace, Return, Ctrl+V (the clipboard's text)          -> the selected text input
//   closing the window                                                   -> quit_requested()
// Touches arrive as mouse events (SDL's default).

#include <SDL.h>

#include "platform/render/canvas.h"
#include "platform/scene/scene.h"

namespace platform::render {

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
};

}  // namespace platform::render
