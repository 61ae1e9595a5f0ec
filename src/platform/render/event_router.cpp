/*
 * Each SDL event becomes a toolkit call in canvas coordinates, and input that was passed on is
 * then reported to the observer. The left button runs a small state machine kept between events: a
 * press records its point, motion past the slop turns it into a drag, and the button's release
 * ends it as either a drag or a tap. Keys go through a lookup first, and wheel turns search the
 * scene for a scroll view. Hover, press and quit events change state without telling the observer.
 */
#include "platform/render/event_router.h"

#include <cmath>
#include <string>

#include "platform/ui/input.h"
#include "platform/ui/layout.h"

namespace platform::render {

// One transform serves the whole queue, so a resize among the pending events does not change how
// the later ones are mapped. Mouse positions need the mapping from Display::input_transform.
void EventRouter::pump(const CanvasTransform& transform) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handle(e, transform);
}

void EventRouter::handle(const SDL_Event& e, const CanvasTransform& t) {
    switch (e.type) {
        case SDL_QUIT:
            // Stays set once raised; events queued behind it are still handled.
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            // The pointer left the window: no button stays lit under it.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) ui::hover(runtime_, kOutside, kOutside);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            pressed_ = true;
            dragging_ = false;
            press_ = last_ = t.to_canvas(Point{static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
            ui::press(runtime_, press_.x, press_.y);
            break;
        case SDL_MOUSEMOTION: {
            Point p = t.to_canvas(Point{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
            ui::hover(runtime_, p.x, p.y);
            if (!pressed_) break;
            // The slop counts only until a drag starts: from a press at (0, 0), moving to (6, 8)
            // is 10 units and may still be a tap, (9, 12) is 15 and drags. Coming back near the
            // press afterwards does not make it a tap again.
            if (!dragging_ && std::hypot(p.x - press_.x, p.y - press_.y) <= kTapSlop) break;
            if (!dragging_) {
                dragging_ = true;
                last_ = press_;
            }
            // The first step covers the whole way from the press, so the slop is not lost: a press
            // at x = 0 with motions to 5, 20 and 26 gives steps of 20 and 6.
            ui::drag(runtime_, last_.x, last_.y, p.x - last_.x, p.y - last_.y);
            tell(RoutedInput{RoutedInput::Kind::Drag, last_, Point{p.x - last_.x, p.y - last_.y}, nullptr, {}});
            last_ = p;
            break;
        }
        case SDL_MOUSEBUTTONUP:
            // A release with no recorded left press has nothing to end.
            if (e.button.button != SDL_BUTTON_LEFT || !pressed_) break;
            pressed_ = false;
            if (dragging_) {
                dragging_ = false;
                ui::release(runtime_);
                tell(RoutedInput{RoutedInput::Kind::Release, last_, {}, nullptr, {}});
            } else {
                // Uses the press point, so drift within the slop cannot move the tap to a
                // neighbouring object.
                SceneObject* hit = ui::tap(runtime_, press_.x, press_.y);
                tell(RoutedInput{RoutedInput::Kind::Tap, press_, {}, hit, {}});
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mx = e.wheel.mouseX, my = e.wheel.mouseY;
            // A flipped wheel reports its values with the opposite sign; this turns them back.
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
        case SDL_KEYDOWN: {
            auto mapped = map_key(e.key.keysym);
            if (!mapped) break;
            // The field that takes it, before the key may deselect it (Enter, Escape).
            bool to_field = ui::selected_text_input(runtime_) != nullptr;
            // A key that press_key does not take is not reported.
            if (ui::press_key(runtime_, mapped->key, mapped->mods)) {
                RoutedInput in{RoutedInput::Kind::Key, {}, {}, nullptr, mapped->name};
                in.edited = to_field;
                // Backspace and Enter get kinds of their own only when a field was selected
                // beforehand; otherwise they stay plain Key input.
                if (to_field && mapped->key == ui::Key::Backspace) in.kind = RoutedInput::Kind::Backspace;
                if (to_field && mapped->key == ui::Key::Enter) in.kind = RoutedInput::Kind::Submit;
                tell(in);
            }
            break;
        }
        default:
            break;
    }
}

std::optional<EventRouter::MappedKey> EventRouter::map_key(const SDL_Keysym& k) {
    const bool shift = (k.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (k.mod & KMOD_CTRL) != 0;
    using ui::Key;
    switch (k.sym) {
        case SDLK_ESCAPE: return MappedKey{Key::Escape, {}, "escape"};
        // Shift is kept for Tab alone; Shift+Left maps to plain Left.
        case SDLK_TAB: return shift ? MappedKey{Key::Tab, {.shift = true}, "shift+tab"} : MappedKey{Key::Tab, {}, "tab"};
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return MappedKey{Key::Enter, {}, "enter"};
        case SDLK_SPACE: return MappedKey{Key::Space, {}, "space"};
        case SDLK_LEFT: return MappedKey{Key::Left, {}, "left"};
        case SDLK_RIGHT: return MappedKey{Key::Right, {}, "right"};
        case SDLK_UP: return MappedKey{Key::Up, {}, "up"};
        case SDLK_DOWN: return MappedKey{Key::Down, {}, "down"};
        case SDLK_HOME: return MappedKey{Key::Home, {}, "home"};
        case SDLK_END: return MappedKey{Key::End, {}, "end"};
        case SDLK_PAGEUP: return MappedKey{Key::PageUp, {}, "pageup"};
        case SDLK_PAGEDOWN: return MappedKey{Key::PageDown, {}, "pagedown"};
        case SDLK_BACKSPACE: return MappedKey{Key::Backspace, {}, "backspace"};
        case SDLK_DELETE: return MappedKey{Key::Delete, {}, "delete"};
        // Without Ctrl the letter is no key here; it arrives as SDL_TEXTINPUT.
        case SDLK_c:
            if (ctrl) return MappedKey{Key::Copy, {.ctrl = true}, "ctrl+c"};
            break;
        case SDLK_v:
            if (ctrl) return MappedKey{Key::Paste, {.ctrl = true}, "ctrl+v"};
            break;
        default: break;
    }
    return std::nullopt;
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
    // One notch down (notches_y = -1) gives x = -60: the content moves left.
    if (!target->can_move_y()) delta = Vec3{(notches_y - notches_x) * kWheelStep, 0, 0};
    if (!target->can_move_x()) delta.x = 0;
    // Each wheel event is a complete drag, ended at once. A view that can move neither way gets a
    // zero delta and still counts as handled.
    target->drag(delta);
    target->end_drag();
    return true;
}

}  // namespace platform::render
