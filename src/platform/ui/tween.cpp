/*
 * Animates one property of a scene object from its present value to a target over a duration. The
 * tween_* functions reuse the object's tween of that kind or add one, and start() reads the
 * starting value and enters the tween in the UiSystem's list. Each advance() adds its dt, and
 * apply() writes the mixed value; the last step lands on the target and runs the completion
 * action. start() resets the easing and the action, so ease() and on_finished() belong after the
 * tween_* call. A finished or stopped tween stays on the object for reuse.
 */
#include "platform/ui/tween.h"

#include <algorithm>

#include "platform/ui/geometry.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widget.h"

namespace platform::ui {

namespace {

Widget* own_or_first_widget(const SceneObject& o) { return find_component_in_children<Widget>(o); }

// At t = 1 the target itself, not a + (b - a), which can miss it by a rounding step.
float lerp(float a, float b, float t) { return t >= 1.0f ? b : a + (b - a) * t; }

// Each curve runs from 0 to 1. At t = 0.25, EaseIn gives 0.0625, EaseOut 0.4375 and EaseInOut
// 0.15625.
double eased(Easing e, double t) {
    switch (e) {
        case Easing::Linear: return t;
        case Easing::EaseIn: return t * t;
        case Easing::EaseOut: return 1 - (1 - t) * (1 - t);
        case Easing::EaseInOut: return t * t * (3 - 2 * t);
    }
    return t;
}

// Finds stopped tweens as well, so a new run replaces the old one of its kind, while different
// kinds can run side by side.
Tween* find_tween(const SceneObject& object, TweenKind kind) {
    for (const auto& c : object.components())
        if (auto* t = dynamic_cast<Tween*>(c.get()); t && t->kind() == kind) return t;
    return nullptr;
}

Tween& start_tween(SceneObject& object, TweenKind kind, Tween::Target to, double duration) {
    Tween* t = find_tween(object, kind);
    if (!t) t = &object.add_component<Tween>();
    t->start(kind, to, duration);
    return *t;
}

}  // namespace

// Takes effect only during a run: a finished tween ignores the action, and the next start() clears
// it.
Tween& Tween::on_finished(std::function<void()> action) {
    on_finished_ = std::move(action);
    return *this;
}

// Changing the curve in mid-run keeps the elapsed time, so the value jumps to the new curve at the
// next step.
Tween& Tween::ease(Easing easing) {
    easing_ = easing;
    return *this;
}

// The property stays at its last written value and the action is dropped without running. The
// tween keeps its place in the list, where advance() skips it.
void Tween::stop() {
    running_ = false;
    on_finished_ = nullptr;
}

Tween::Target Tween::current() const {
    Target v;
    SceneObject& o = object();
    switch (kind_) {
        case TweenKind::Position: v.vec = o.local_position(); break;
        case TweenKind::Scale: v.vec = o.local_scale(); break;
        case TweenKind::Color:
            if (Widget* w = own_or_first_widget(o)) v.color = w->color();
            break;
        case TweenKind::Alpha:
            // This order must match the one in apply(); otherwise the start value would be read
            // from one component and the result written to another.
            if (Widget* w = find_component<Widget>(o)) v.number = w->alpha();
            else if (Panel* p = find_component<Panel>(o)) v.number = p->alpha();
            else if (Widget* d = own_or_first_widget(o)) v.number = d->alpha();
            else v.number = 1;
            break;
        case TweenKind::Width:
            if (Widget* w = own_or_first_widget(o)) v.number = w->width();
            break;
    }
    return v;
}

void Tween::apply(float t) {
    SceneObject& o = object();
    auto mix = [t](Vec3 a, Vec3 b) { return Vec3{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)}; };
    switch (kind_) {
        case TweenKind::Position: o.set_local_position(mix(from_.vec, to_.vec)); break;
        case TweenKind::Scale: o.set_local_scale(mix(from_.vec, to_.vec)); break;
        case TweenKind::Color:
            if (Widget* w = own_or_first_widget(o)) {
                const Color& a = from_.color;
                const Color& b = to_.color;
                w->set_color(Color{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)});
            }
            break;
        case TweenKind::Alpha: {
            float a = lerp(from_.number, to_.number, t);
            if (Widget* w = find_component<Widget>(o)) w->set_alpha(a);
            else if (Panel* p = find_component<Panel>(o)) p->set_alpha(a);
            else if (Widget* d = own_or_first_widget(o)) d->set_alpha(a);
            break;
        }
        case TweenKind::Width:
            if (Widget* w = own_or_first_widget(o)) w->set_width(lerp(from_.number, to_.number, t));
            break;
    }
}

void Tween::start(TweenKind kind, Target to, double duration) {
    kind_ = kind;
    on_finished_ = nullptr;  // the replaced run's completion action never runs
    easing_ = Easing::Linear;
    duration_ = duration;
    elapsed_ = 0;
    to_ = to;
    // A destroyed object gets no run and no new entry in the list, but callers still receive a
    // usable reference for chaining.
    if (object().destroyed()) {
        running_ = false;
        return;
    }
    // Needs kind_ set above. A restart continues from where the property is: moving from 0 to 100
    // and redirected to 0 at 50, it starts from 50.
    from_ = current();
    running_ = true;
    // Still holding the system means the tween is already listed, so reuse does not add it twice.
    if (system_.expired()) {
        system_ = UiSystem::weak(runtime());
        if (auto sys = system_.lock()) sys->tweens.add(this);
    }
}

bool Tween::advance(double dt) {
    if (!running_) return false;
    elapsed_ += dt;
    // A zero or negative duration finishes on the first step without dividing. With duration 0.5
    // and steps of 0.2, t goes 0.4, 0.8, then 1 instead of 1.2.
    double t = duration_ <= 0 ? 1.0 : std::min(1.0, elapsed_ / duration_);
    if (t < 1.0) {
        apply(static_cast<float>(eased(easing_, t)));
        return false;
    }
    apply(1.0f);
    // Cleared before the action runs; clearing it afterwards would halt a run the action had just
    // started.
    running_ = false;
    // Taken out first: the action may start a new run of this very tween.
    auto action = std::move(on_finished_);
    on_finished_ = nullptr;
    if (action) action();
    return true;
}

void Tween::on_destroyed() {
    stop();
    if (auto sys = system_.lock()) sys->tweens.remove(this);
    // With the reference dropped, the destructor does not remove the tween a second time.
    system_.reset();
}

// Covers a tween freed without on_destroyed(), which would otherwise leave a dangling pointer in
// the list.
Tween::~Tween() {
    if (auto sys = system_.lock()) sys->tweens.remove(this);
}

Tween& tween_position(SceneObject& o, Vec3 to, double d) { return start_tween(o, TweenKind::Position, {.vec = to}, d); }
Tween& tween_scale(SceneObject& o, Vec3 to, double d) { return start_tween(o, TweenKind::Scale, {.vec = to}, d); }
Tween& tween_color(SceneObject& o, Color to, double d) { return start_tween(o, TweenKind::Color, {.color = to}, d); }
Tween& tween_alpha(SceneObject& o, float to, double d) { return start_tween(o, TweenKind::Alpha, {.number = to}, d); }
Tween& tween_width(SceneObject& o, float to, double d) { return start_tween(o, TweenKind::Width, {.number = to}, d); }

Tween* running_tween(const SceneObject& object, TweenKind kind) {
    Tween* t = find_tween(object, kind);
    return t && t->running() ? t : nullptr;
}

// Stops the tweens but leaves the components attached; no completion action runs.
void remove_tweens(SceneObject& object) {
    for (const auto& c : object.components())
        if (auto* t = dynamic_cast<Tween*>(c.get())) t->stop();
}

void remove_tween(SceneObject& object, TweenKind kind) {
    if (Tween* t = find_tween(object, kind)) t->stop();
}

}  // namespace platform::ui
