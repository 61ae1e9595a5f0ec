/*
 * Translates SDL events into toolkit calls and mirrors the handled input to the observer as
 * RoutedInput records. Pointer input is a small state machine kept between events: a left press
 * opens it, motion beyond the slop turns it into a drag, and the left release ends it. Nothing
 * reaches the toolkit at the press itself, because it is not yet known whether a tap or a drag
 * will follow. Wheel, text and key events leave that state alone.
 */
#include "platform/render/event_router.h"

#include <cmath>
#include <string>

#include "platform/ui/input.h"
#include "platform/ui/layout.h"

namespace platform::render {

void EventRouter::pump(const CanvasTransform& transform) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handle(e, transform);
}

void EventRouter::handle(const SDL_Event& e, const CanvasTransform& t) {
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            pressed_ = true;
            dragging_ = false;
            // Both points start at the press: press_ stays there for the slop test and the tap,
            // while last_ follows the drag.
            press_ = last_ = t.to_canvas(Point{static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
            break;
        case SDL_MOUSEMOTION: {
            if (!pressed_) break;
            Point p = t.to_canvas(Point{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
            // The distance is measured from the press, not from the previous event, so slow
            // movement adds up. From a press at (0, 0), a pointer at (3, 4) is 5 units away and
            // still a tap; at (12, 5) it is 13 away and starts a drag.
            if (!dragging_ && std::hypot(p.x - press_.x, p.y - press_.y) <= kTapSlop) break;
            if (!dragging_) {
                dragging_ = true;
                last_ = press_;
            }
            // The first step runs from the press, so the distance covered inside the slop is
            // delivered too.
            ui::drag(runtime_, last_.x, last_.y, p.x - last_.x, p.y - last_.y);
            tell(RoutedInput{RoutedInput::Kind::Drag, last_, Point{p.x - last_.x, p.y - last_.y}, nullptr, {}});
            last_ = p;
            break;
        }
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT || !pressed_) break;
            pressed_ = false;
            if (dragging_) {
                dragging_ = false;
                ui::release(runtime_);
                tell(RoutedInput{RoutedInput::Kind::Release, last_, {}, nullptr, {}});
            } else {
                SceneObject* hit = ui::tap(runtime_, press_.x, press_.y);
                tell(RoutedInput{RoutedInput::Kind::Tap, press_, {}, hit, {}});
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mx = e.wheel.mouseX, my = e.wheel.mouseY;
            // Flipped scrolling arrives with its signs reversed; the factor turns them back.
            float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Point at = t.to_canvas(Point{static_cast<float>(mx), static_cast<float>(my)});
            if (wheel(at, e.wheel.preciseX * dir, e.wheel.preciseY * dir))
                tell(RoutedInput{RoutedInput::Kind::Wheel, at, Point{e.wheel.preciseX * dir, e.wheel.preciseY * dir}, nullptr, {}});
            break;
        }
        case SDL_TEXTINPUT:
            ui::type_text(runtime_, e.text.text);
            tell(RoutedInput{RoutedInput::Kind::Text, {}, {}, nullptr, e.text.text});
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_BACKSPACE) {
                ui::backspace(runtime_);
                tell(RoutedInput{RoutedInput::Kind::Backspace, {}, {}, nullptr, {}});
            } else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
                ui::submit(runtime_);
                tell(RoutedInput{RoutedInput::Kind::Submit, {}, {}, nullptr, {}});
            } else if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) != 0 && SDL_HasClipboardText()) {
                // SDL allocates this string and the caller must free it, which has to wait until
                // the record has copied the text.
                char* text = SDL_GetClipboardText();
                if (text != nullptr) {
                    ui::type_text(runtime_, text);
                    tell(RoutedInput{RoutedInput::Kind::Text, {}, {}, nullptr, text});
                    SDL_free(text);
                }
            }
            break;
        default:
            break;
    }
}

bool EventRouter::wheel(Point p, float notches_x, float notches_y) {
    Scene* scene = runtime_.scene();
    if (scene == nullptr) return false;
    ui::ScrollView* target = nullptr;
    // The last match in hierarchy order is the innermost view.
    scene->visit([&](SceneObject& o) {
        if (!o.active_in_hierarchy()) return;
        if (auto* view = o.get_component<ui::ScrollView>()) {
            if (view->panel().clip_rect().contains(p.x, p.y)) target = view;
        }
    });
    if (target == nullptr) return false;
    // Wheel up shows what is above: the content moves down. A view that only scrolls
    // sideways takes the vertical wheel too (down shows what is to the right).
    Vec3 delta{-notches_x * kWheelStep, -notches_y * kWheelStep, 0};
    // One notch down (notches_y = -1) gives x = -60, which moves the content left.
    if (!target->can_move_y()) delta = Vec3{(notches_y - notches_x) * kWheelStep, 0, 0};
    if (!target->can_move_x()) delta.x = 0;
    target->drag(delta);
    // Each wheel event is a complete drag, so none stays open between events.
    target->end_drag();
    return true;
}

}  // namespace platform::render
