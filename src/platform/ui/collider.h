#pragma once
// Colliders: tap targets and trigger contacts.
//
// BoxCollider: a rectangle of `size` centred `center` away from the object's position (in
// the object's units; its world scale applies). Taps (input.h) go to the topmost enabled,
// non-trigger collider under the point.
//
// Trigger contacts: after each frame's tweens and springs, every pair of enabled colliders
// on objects active in the hierarchy, at least one of them a trigger, that overlaps now but
// did not overlap in the previous check calls on_trigger_entered(other object) on every
// component of both objects (each is told about the other). Pairs that already overlap
// when first seen count as entering. Overlapping means by more than 0.01 units each way, so
// cells laid edge to edge never touch. A pair leaves when it stops overlapping or either
// collider is disabled, deactivated or destroyed; it can then enter again.
//
// WidgetCollider: a box collider sized to the bounds of the widgets of its object and its
// descendants, measured when it is added (fit() measures again).
//
//   grid_obj.add_component<ui::WidgetCollider>().set_enabled(false);
//   float a = grid_obj.get_component<ui::WidgetCollider>()->width();

#include <memory>

#include "platform/scene/scene.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

class UiSystem;  // internal, ui_system.h

class BoxCollider : public Component {
public:
    Vec3 size() const { return size_; }
    void set_size(Vec3 size) { size_ = size; }
    float width() const { return size_.x; }
    float height() const { return size_.y; }
    Vec3 center() const { return center_; }
    void set_center(Vec3 center) { center_ = center; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }
    bool is_trigger() const { return trigger_; }
    void set_trigger(bool trigger) { trigger_ = trigger; }

    // The collider's rectangle on the canvas.
    Rect bounds() const;
    // Enabled and on an object active in the hierarchy.
    bool live() const;

    void on_created() override;
    void on_destroyed() override;
    ~BoxCollider() override;

private:
    Vec3 size_{100, 100, 0};
    Vec3 center_{};
    bool enabled_ = true;
    bool trigger_ = false;
    std::weak_ptr<UiSystem> system_;
    void ensure_registered();
};

class WidgetCollider : public BoxCollider {
public:
    // Sizes the collider to the widgets' bounds now (zero size when there are none).
    void fit();
    void on_created() override;
};

}  // namespace platform::ui
