/*
 * Computes tap rectangles from an object's world transform and registers each collider with the
 * UiSystem by raw pointer. on_destroyed removes that pointer and drops the weak reference, so the
 * destructor's own removal is then skipped. WidgetCollider measures its widgets before it
 * registers.
 */
#include "platform/ui/collider.h"

#include <cmath>

#include "platform/ui/ui_system.h"

namespace platform::ui {

Rect BoxCollider::bounds() const {
    Vec3 p = object().world_position();
    Vec3 s = object().world_scale();
    // The offset follows the sign of the scale while the size uses its magnitude: at scale -2, a
    // centre of 10 lands 20 units to the left and a width of 100 spans 200.
    return Rect::from_center(p.x + center_.x * s.x, p.y + center_.y * s.y, size_.x * std::fabs(s.x),
                             size_.y * std::fabs(s.y));
}

bool BoxCollider::live() const { return enabled_ && !object().destroyed() && object().active_in_hierarchy(); }

void BoxCollider::ensure_registered() {
    if (!system_.expired()) return;
    system_ = UiSystem::weak(runtime());
    if (auto sys = system_.lock()) sys->add_collider(this);
}

void BoxCollider::on_created() { ensure_registered(); }

void BoxCollider::on_destroyed() {
    if (auto sys = system_.lock()) sys->remove_collider(this);
    system_.reset();
}

BoxCollider::~BoxCollider() {
    if (auto sys = system_.lock()) sys->remove_collider(this);
}

void WidgetCollider::fit() {
    auto b = subtree_bounds(object());
    if (!b) {
        set_size(Vec3{});
        set_center(Vec3{});
        return;
    }
    Rect r = to_local_rect(object(), *b);
    set_center(Vec3{r.center_x(), r.center_y(), 0});
    set_size(Vec3{r.width(), r.height(), 0});
}

void WidgetCollider::on_created() {
    fit();
    BoxCollider::on_created();
}

}  // namespace platform::ui
