/*
 * Turns canvas points into taps, hovers and drags on scene objects. A point goes through hit_test,
 * which picks one object, and the control to act on is then searched from that object upwards.
 * State that outlasts a call (hovered and pressed buttons, the current gesture, the selected text
 * input) lives in UiSystem, with objects held by handle so that a destroyed one reads as null. A
 * drag sequence must end with release, or the next drag continues on the old target. The probes
 * use the same hit_test as tap, so their verdicts follow the real picking rule.
 */
#include "platform/ui/input.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "platform/ui/action_guard.h"
#include "platform/ui/collider.h"
#include "platform/ui/controls.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widget.h"

namespace platform::ui {

namespace {

bool inside_clips(const SceneObject& o, float x, float y) {
    // Starts at the object itself, so a clipping panel on the tapped object limits its own taps as
    // well.
    for (const SceneObject* p = &o; p; p = p->parent()) {
        auto* panel = find_component<Panel>(*p);
        if (panel && panel->clipping() && !panel->clip_rect().contains(x, y)) return false;
    }
    return true;
}

// Visits a parent before its children and prunes inactive or destroyed subtrees. Callers rely on
// this order: a later visit means deeper or further on in the hierarchy.
void walk_active(SceneObject& o, const std::function<void(SceneObject&)>& fn) {
    if (!o.active_self() || o.destroyed()) return;
    fn(o);
    for (SceneObject* child : o.children()) walk_active(*child, fn);
}

}  // namespace

// The depth a tap sees: the object's own widget, else the lowest widget below it.
int tap_depth(const SceneObject& o) {
    if (auto* w = find_component<Widget>(o)) return w->depth();
    int lowest = std::numeric_limits<int>::max();
    bool any = false;
    struct Walk {
        int& lowest;
        bool& any;
        void operator()(const SceneObject& s) {
            for (const auto& c : s.components())
                if (auto* w = dynamic_cast<const Widget*>(c.get())) {
                    lowest = std::min(lowest, w->depth());
                    any = true;
                }
            for (const SceneObject* child : s.children())
                if (child->active_self()) (*this)(*child);
        }
    } walk{lowest, any};
    for (const SceneObject* child : o.children())
        if (child->active_self()) walk(*child);
    // Children with widget depths 5 and 3 give 3. Without any widget the result is 0, so the
    // starting maximum never leaks out as a depth.
    return any ? lowest : 0;
}

SceneObject* hit_test(const Scene& scene, float x, float y) {
    SceneObject* best = nullptr;
    int best_depth = std::numeric_limits<int>::min();
    // The cast is needed because the walk hands out mutable objects and the result is a mutable
    // pointer; nothing is changed here.
    walk_active(const_cast<Scene&>(scene).root(), [&](SceneObject& o) {
        bool hit = false;
        for (const auto& c : o.components()) {
            auto* col = dynamic_cast<BoxCollider*>(c.get());
            if (col && col->enabled() && !col->is_trigger() && col->bounds().contains(x, y)) hit = true;
        }
        if (!hit || !inside_clips(o, x, y)) return;
        int d = tap_depth(o);
        // With two hits at depth 4, the one visited second replaces the first; a later hit at
        // depth 3 does not.
        if (!best || d >= best_depth) {  // later in hierarchy order wins a tie
            best = &o;
            best_depth = d;
        }
    });
    return best;
}

namespace {

BoxCollider* tap_collider(const SceneObject& o) {
    // A disabled collider is returned too, which lets probe_tap_at tell ColliderDisabled from
    // NoCollider.
    for (const auto& c : o.components())
        if (auto* col = dynamic_cast<BoxCollider*>(c.get()); col && !col->is_trigger()) return col;
    return nullptr;
}

Vec3 screen_point(const SceneObject& o) {
    if (BoxCollider* col = tap_collider(o)) {
        Rect r = col->bounds();
        return Vec3{r.center_x(), r.center_y(), 0};
    }
    if (auto* w = find_component<Widget>(o)) {
        Rect r = w->bounds();
        return Vec3{r.center_x(), r.center_y(), 0};
    }
    if (auto r = subtree_bounds(o)) return Vec3{r->center_x(), r->center_y(), 0};
    Vec3 p = o.world_position();
    return Vec3{p.x, p.y, 0};
}

SceneObject* button_at(const Scene& scene, float x, float y) {
    SceneObject* hit = hit_test(scene, x, y);
    // The collider may sit on a child of the button, so the search climbs from the object that was
    // hit.
    Button* b = hit ? find_in_parents<Button>(*hit) : nullptr;
    return b ? &b->object() : nullptr;
}

}  // namespace

TapProbe probe_tap(SceneObject& object) {
    // An inactive object is reported with the default point, before any bounds are read.
    if (!object.active_in_hierarchy() || object.destroyed()) return TapProbe{};
    Vec3 p = screen_point(object);
    return probe_tap_at(object, p.x, p.y);
}

TapProbe probe_tap_at(SceneObject& object, float x, float y) {
    TapProbe probe;
    probe.point = Vec3{x, y, 0};
    if (!object.active_in_hierarchy() || object.destroyed()) return probe;
    if (!Rect::canvas().contains(x, y)) {
        probe.verdict = TapProbe::Verdict::OffScreen;
        return probe;
    }
    probe.top = hit_test(object.scene(), x, y);
    BoxCollider* col = tap_collider(object);
    // Success is tested first, because hit_test considers every collider of the object while col
    // is only the first non-trigger one. The later branches merely explain a failure, and their
    // order decides which reason is given when several apply.
    if (probe.top == &object)
        probe.verdict = TapProbe::Verdict::Reaches;
    else if (!col)
        probe.verdict = TapProbe::Verdict::NoCollider;
    else if (!col->enabled())
        probe.verdict = TapProbe::Verdict::ColliderDisabled;
    else if (col->bounds().contains(x, y) && !inside_clips(object, x, y))
        probe.verdict = TapProbe::Verdict::OffScreen;
    else
        probe.verdict = TapProbe::Verdict::Covered;
    return probe;
}

const char* verdict_name(TapProbe::Verdict verdict) {
    switch (verdict) {
        case TapProbe::Verdict::Reaches: return "reaches";
        case TapProbe::Verdict::Inactive: return "inactive";
        case TapProbe::Verdict::NoCollider: return "no_collider";
        case TapProbe::Verdict::ColliderDisabled: return "collider_disabled";
        case TapProbe::Verdict::OffScreen: return "off_screen";
        case TapProbe::Verdict::Covered: return "covered";
    }
    // Reached only for a value outside the enum. Leaving out a default case lets compilers warn
    // when a new verdict has no name.
    return "?";
}

void hover(Runtime& runtime, float x, float y) {
    UiSystem& sys = UiSystem::of(runtime);
    Scene* scene = runtime.scene();
    // Moving off all buttons, or having no scene, clears the hover.
    sys.hovered = handle_of(scene ? button_at(*scene, x, y) : nullptr);
}

void press(Runtime& runtime, float x, float y) {
    UiSystem& sys = UiSystem::of(runtime);
    Scene* scene = runtime.scene();
    sys.pressed = handle_of(scene ? button_at(*scene, x, y) : nullptr);
    // Stays set until release or a delivered tap; a tap refused by a busy control leaves it alone.
    sys.pointer_down = true;
    sys.pressed_at = runtime.time();
}

SceneObject* tap(Runtime& runtime, float x, float y) {
    UiSystem& sys = UiSystem::of(runtime);
    // The pointer is in use: the focus ring steps aside (the focus stays).
    sys.focus_ring_shown = false;
    sys.place_focus_ring();
    sys.pointer = Vec3{x, y, 0};
    Scene* scene = runtime.scene();
    if (!scene) return nullptr;
    SceneObject* hit = hit_test(*scene, x, y);
    // Deselects before the new tap is delivered, so the tapped control already sees the old input
    // deselected. The comparison is with the hit object itself: a tap on a child with its own
    // collider also deselects.
    if (sys.selected_input && (!hit || &sys.selected_input->object() != hit)) sys.selected_input->deselect();
    // The hit is returned even when tap_object refuses it because the control is busy.
    if (hit) tap_object(*hit);
    return hit;
}

void tap_object(SceneObject& object) {
    // A control busy with the action its last tap started takes no tap (action_guard.h).
    if (busy(object)) return;
    UiSystem& sys = UiSystem::of(object.runtime());
    Button* b = find_in_parents<Button>(object);
    sys.pressed = handle_of(b ? &b->object() : nullptr);
    sys.pointer_down = false;
    sys.pressed_at = object.runtime().time();
    // Must stay a named local: it has to live until notify_tapped returns.
    TapDelivery delivery(object);
    object.notify_tapped();
}

void drag(Runtime& runtime, float x, float y, float dx, float dy) {
    UiSystem& sys = UiSystem::of(runtime);
    Scene* scene = runtime.scene();
    if (!scene) return;
    // A gesture whose object has been destroyed is dropped, and a new target is picked from this
    // drag's start point.
    if (sys.gesture == UiSystem::Gesture::None || !sys.gesture_object.get()) {
        sys.gesture = UiSystem::Gesture::None;
        SceneObject* hit = hit_test(*scene, x, y);
        if (hit) {
            // The slider is looked for first, so dragging a slider inside a scroll view moves the
            // slider and not the view.
            if (Slider* s = find_in_parents<Slider>(*hit)) {
                sys.gesture = UiSystem::Gesture::Slider;
                sys.gesture_object = s->object().handle();
            } else if (ScrollView* v = find_in_parents<ScrollView>(*hit)) {
                sys.gesture = UiSystem::Gesture::Scroll;
                sys.gesture_object = v->object().handle();
            }
        }
        if (sys.gesture == UiSystem::Gesture::None) {
            // Nothing tappable under the finger: the innermost view whose area holds it.
            ScrollView* found = nullptr;
            walk_active(scene->root(), [&](SceneObject& o) {
                // Each match overwrites the last, and parents are visited first, so a nested view
                // wins over the one around it.
                if (auto* v = find_component<ScrollView>(o); v && v->panel().clip_rect().contains(x, y)) found = v;
            });
            if (found) {
                sys.gesture = UiSystem::Gesture::Scroll;
                sys.gesture_object = found->object().handle();
            }
        }
        if (sys.gesture == UiSystem::Gesture::None) return;
    }
    sys.pointer = Vec3{x + dx, y + dy, 0};
    // Not null here: either the handle was just checked above or it was just taken from a live
    // object.
    SceneObject* target = sys.gesture_object.get();
    if (sys.gesture == UiSystem::Gesture::Slider) {
        // A slider takes the absolute pointer position, a scroll view the offset: a drag from x 0
        // by -120 sends -120 as the new position to one and as the distance to the other.
        if (Slider* s = find_component<Slider>(*target)) s->set_value_from_point(x + dx);
    } else if (ScrollView* v = find_component<ScrollView>(*target)) {
        v->drag(Vec3{dx, dy, 0});
    }
}

void release(Runtime& runtime) {
    UiSystem& sys = UiSystem::of(runtime);
    sys.pointer_down = false;
    SceneObject* target = sys.gesture_object.get();
    auto gesture = sys.gesture;
    // The gesture is cleared before end_drag runs, so code called from there finds no drag in
    // progress.
    sys.gesture = UiSystem::Gesture::None;
    sys.gesture_object = ObjectHandle{};
    if (target && gesture == UiSystem::Gesture::Scroll)
        if (ScrollView* v = find_component<ScrollView>(*target)) v->end_drag();
}

void type_text(Runtime& runtime, std::string_view utf8) {
    // Without a selected input the text is dropped.
    if (TextInput* in = UiSystem::of(runtime).selected_input) in->type(utf8);
}

void backspace(Runtime& runtime) {
    if (TextInput* in = UiSystem::of(runtime).selected_input) in->backspace();
}

void submit(Runtime& runtime) {
    if (TextInput* in = UiSystem::of(runtime).selected_input) in->submit();
}

}  // namespace platform::ui
