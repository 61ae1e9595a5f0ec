/*
 * Maps positions between an object's local space and the canvas, and measures the canvas area that
 * an object's widgets cover. Conversions use only world position and world scale, never rotation.
 * Bounds come from a depth-first walk that unites widget rectangles, and container_rect falls back
 * on that walk when the object has neither a widget nor a panel.
 */
#include "platform/ui/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <typeinfo>

#include "platform/ui/layout.h"
#include "platform/ui/widget.h"

namespace platform::ui {

Rect Rect::united(const Rect& o) const {
    return Rect{std::min(left, o.left), std::min(bottom, o.bottom), std::max(right, o.right), std::max(top, o.top)};
}

Rect Rect::intersected(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(bottom, o.bottom), std::min(right, o.right), std::min(top, o.top)};
    // Disjoint inputs give inverted edges: spans 0..10 and 20..30 yield left 20, right 10.
    // Rectangles that only touch pass this test and keep their zero-width common edge.
    if (r.right < r.left || r.top < r.bottom) return Rect{left, bottom, left, bottom};
    return r;
}

namespace {

// Division that treats a zero scale as "no position along that axis" instead of infinity.
float divide(float value, float scale) { return std::fabs(scale) < 1e-6f ? 0.0f : value / scale; }

// Whether a component is a widget, cast once per class met in one walk: a walk over
// thousands of cells meets a handful of classes, and the cast costs more than the bounds.
class WidgetCasts {
public:
    const Widget* as_widget(const Component& c) {
        const std::type_info* type = &typeid(c);
        // Negative answers are remembered too. Once the table is full, further classes still get a
        // correct answer through dynamic_cast.
        for (std::size_t i = 0; i < count_; ++i)
            if (seen_[i].type == type) return seen_[i].widget ? static_cast<const Widget*>(&c) : nullptr;
        const Widget* w = dynamic_cast<const Widget*>(&c);
        if (count_ < seen_.size()) seen_[count_++] = Seen{type, w != nullptr};
        return w;
    }

private:
    struct Seen {
        const std::type_info* type = nullptr;
        bool widget = false;
    };
    std::array<Seen, 16> seen_{};
    std::size_t count_ = 0;
};

void collect_bounds(const SceneObject& object, const SceneObject* exclude, std::optional<Rect>& out,
                    WidgetCasts& casts) {
    if (&object == exclude) return;
    for (const auto& c : object.components()) {
        if (const Widget* w = casts.as_widget(*c)) {
            Rect b = w->bounds();
            // The first widget seeds the result, so the canvas origin is not pulled into the
            // union.
            out = out ? out->united(b) : b;
        }
    }
    // Skipping an inactive child drops its whole subtree.
    for (const SceneObject* child : object.children())
        if (child->active_self() && !child->destroyed()) collect_bounds(*child, exclude, out, casts);
}

}  // namespace

Vec3 to_canvas(const SceneObject* parent, Vec3 local) {
    if (!parent) return local;
    Vec3 p = parent->world_position();
    Vec3 s = parent->world_scale();
    return Vec3{p.x + local.x * s.x, p.y + local.y * s.y, p.z + local.z * s.z};
}

Vec3 from_canvas(const SceneObject* parent, Vec3 canvas) {
    if (!parent) return canvas;
    Vec3 p = parent->world_position();
    Vec3 s = parent->world_scale();
    // Inverse of to_canvas: with the parent at x 100 and scale 2, canvas x 140 gives local 20. An
    // axis with almost no scale gives 0.
    return Vec3{divide(canvas.x - p.x, s.x), divide(canvas.y - p.y, s.y), divide(canvas.z - p.z, s.z)};
}

std::optional<Rect> subtree_bounds(const SceneObject& object, const SceneObject* exclude) {
    std::optional<Rect> out;
    // The walk checks only active_self below this object, so inactive ancestors must be ruled out
    // here.
    if (!object.active_in_hierarchy() || object.destroyed()) return out;
    WidgetCasts casts;
    collect_bounds(object, exclude, out, casts);
    return out;
}

Rect to_local_rect(const SceneObject& object, const Rect& r) {
    Vec3 p = object.world_position();
    Vec3 s = object.world_scale();
    float l = divide(r.left - p.x, s.x), rr = divide(r.right - p.x, s.x);
    float b = divide(r.bottom - p.y, s.y), t = divide(r.top - p.y, s.y);
    // A negative scale swaps edges: 10..30 at scale -1 becomes -10..-30, so the edges are sorted
    // again.
    return Rect{std::min(l, rr), std::min(b, t), std::max(l, rr), std::max(b, t)};
}

Rect container_rect(const SceneObject& object, const SceneObject* exclude) {
    if (auto* w = find_component<Widget>(object)) return w->bounds();
    if (auto* p = find_component<Panel>(object)) return p->clip_rect();
    if (auto b = subtree_bounds(object, exclude)) return *b;
    return Rect::canvas();
}

}  // namespace platform::ui
