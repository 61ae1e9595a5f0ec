#pragma once
// Tweens: timed changes of an object's position, scale, colour, alpha or width.
//
//   ui::tween_alpha(sprite_obj, 0, 0.3).on_finished([&] { loading.set_active(false); });
//   ui::tween_position(panel, {0, 425, 0}, 0.3);
//   ui::remove_tweens(mark);            // stops where it is; completion actions dropped
//
// Rules:
// - One tween of each kind per object. Starting a tween of a kind that is running on the
//   object replaces it, together with its completion action: the old action never runs.
//   (A ShowLoading during the fade of HideLoading cancels the deactivation.)
// - A tween starts from the current value; it advances after the frame's component
//   updates by the frame's delta time, linearly unless an easing is set, and lands
//   exactly on the target value on its last frame, then runs its completion action once.
//   A zero or negative duration lands on the next frame.
// - It advances only while its object is active in the hierarchy (paused otherwise).
// - Position and scale are the object's local ones. Colour and alpha act on the object's
//   widget; without one, alpha acts on the object's panel; without either, on the first
//   widget of the object's descendants. Width acts on the widget (or the first one below).
//   A colour tween sets the whole colour, alpha included.
// - Completion actions may start tweens (on the same object too) or destroy objects.
//   A tween whose object is destroyed ends silently: its action is dropped.
// - Position tweens and tweens of other kinds on the same object run side by side.
//
// A tween is a component on its object (one per kind, reused); the handle stays valid
// while the object lives.

#include <functional>

#include <memory>

#include "platform/scene/scene.h"

namespace platform::ui {

class UiSystem;  // internal, ui_system.h

enum class TweenKind { Position, Scale, Color, Alpha, Width };
enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };

class Tween final : public Component {
public:
    TweenKind kind() const { return kind_; }
    bool running() const { return running_; }
    double duration() const { return duration_; }
    double elapsed() const { return elapsed_; }

    // Sets (replaces) the completion action of this run.
    Tween& on_finished(std::function<void()> action);
    Tween& ease(Easing easing);
    // Stops where it is; the completion action is dropped.
    void stop();

    void on_destroyed() override;
    ~Tween() override;

    // Starts a run from the current value to the target; used by the functions below.
    struct Target {
        Vec3 vec{};
        Color color{};
        float number = 0;
    };
    void start(TweenKind kind, Target to, double duration);
    // One step of dt seconds; returns true when the run ended in this step.
    bool advance(double dt);

private:
    TweenKind kind_ = TweenKind::Position;
    bool running_ = false;
    std::weak_ptr<UiSystem> system_;
    double duration_ = 0;
    double elapsed_ = 0;
    Easing easing_ = Easing::Linear;
    Target from_{}, to_{};
    std::function<void()> on_finished_;
    void apply(float t);
    Target current() const;
};

Tween& tween_position(SceneObject& object, Vec3 to, double duration);
Tween& tween_scale(SceneObject& object, Vec3 to, double duration);
Tween& tween_color(SceneObject& object, Color to, double duration);
Tween& tween_alpha(SceneObject& object, float to, double duration);
Tween& tween_width(SceneObject& object, float to, double duration);

// The tween of that kind on the object while it runs; nullptr otherwise.
Tween* running_tween(const SceneObject& object, TweenKind kind);
// Stops the object's running tweens (all kinds, or one), dropping their completion actions.
void remove_tweens(SceneObject& object);
void remove_tween(SceneObject& object, TweenKind kind);

}  // namespace platform::ui
