#pragma once
// Canvas geometry shared by the widgets, the layouts and the colliders.
//
// The canvas is 1920 x 1080 virtual units with the origin at its centre and y pointing up.
// Every widget's pivot is its centre: a widget's object position is the centre of its
// rectangle. Rectangles here are axis-aligned (objects are never rotated).
//
//   Rect r = Rect::from_center(0, 300, 1000, 200);
//   if (r.contains(x, y)) ...
//   std::optional<Rect> content = subtree_bounds(grid_object);   // canvas rectangle

#include <optional>

#include "platform/scene/scene.h"

namespace platform::ui {

// A handle (reads nullptr once the object is gone) for a pointer that may be null.
inline ObjectHandle handle_of(SceneObject* object) { return object ? object->handle() : ObjectHandle{}; }

// The first component of the object that is a C (or derives from C).
template <class C>
C* find_component(const SceneObject& object) {
    for (const auto& c : object.components())
        if (auto* p = dynamic_cast<C*>(c.get())) return p;
    return nullptr;
}
// The object itself first, then its descendants in hierarchy order (active or not).
template <class C>
C* find_component_in_children(const SceneObject& object) {
    if (C* c = find_component<C>(object)) return c;
    for (SceneObject* child : object.children())
        if (C* c = find_component_in_children<C>(*child)) return c;
    return nullptr;
}
// The nearest ancestor (or the object itself) carrying a C.
template <class C>
C* find_in_parents(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->parent())
        if (C* c = find_component<C>(*o)) return c;
    return nullptr;
}

inline constexpr float kCanvasWidth = 1920;
inline constexpr float kCanvasHeight = 1080;

struct Rect {
    float left = 0, bottom = 0, right = 0, top = 0;

    static Rect from_center(float cx, float cy, float width, float height) {
        return Rect{cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
    }
    static Rect canvas() { return from_center(0, 0, kCanvasWidth, kCanvasHeight); }

    float width() const { return right - left; }
    float height() const { return top - bottom; }
    float center_x() const { return (left + right) / 2; }
    float center_y() const { return (bottom + top) / 2; }
    // Edges count as inside.
    bool contains(float x, float y) const { return x >= left && x <= right && y >= bottom && y <= top; }
    // A true overlap: rectangles that only touch along an edge do not overlap.
    bool overlaps(const Rect& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
    Rect united(const Rect& o) const;
    // The common part; empty (zero size at this rectangle's corner) when they do not meet.
    Rect intersected(const Rect& o) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The canvas point of a position given in the local space of `parent` (nullptr: the canvas).
Vec3 to_canvas(const SceneObject* parent, Vec3 local);
// The local position under `parent` (nullptr: the canvas) that lands on a canvas point.
Vec3 from_canvas(const SceneObject* parent, Vec3 canvas);

// The canvas rectangle covering every widget of the object and its descendants that is
// active in the hierarchy; nothing when there is none.
std::optional<Rect> subtree_bounds(const SceneObject& object, const SceneObject* exclude = nullptr);

// A canvas rectangle expressed relative to an object's position, in that object's units
// (its world scale divided out).
Rect to_local_rect(const SceneObject& object, const Rect& canvas_rect);

// The rectangle an object offers as a container: its widget's bounds, else its panel's
// clip rectangle, else the bounds of its subtree's widgets, else the whole canvas.
// `exclude` leaves one subtree out of the bounds (a stretched widget inside its container).
Rect container_rect(const SceneObject& object, const SceneObject* exclude = nullptr);

}  // namespace platform::ui
