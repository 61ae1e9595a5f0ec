#pragma once
// A reference to a scene object that knows when the object is gone.
//
// Widgets keep references to other objects (a progress bar's fill, a stretch container).
// Objects are freed at the end of the frame in which they are destroyed, so a raw pointer
// kept across frames may dangle; an ObjectRef reads as nullptr from the moment its object
// is destroyed (or its scene unloads).
//
//   ObjectRef fill(&foreground);
//   if (SceneObject* o = fill.get()) ...
//
// Setting a reference puts a small watcher component on the target object once.

#include <memory>

#include "platform/scene/scene.h"

namespace platform::ui {

class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(SceneObject* object) { reset(object); }
    void reset(SceneObject* object = nullptr);
    SceneObject* get() const { return alive_ && *alive_ ? object_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    SceneObject* object_ = nullptr;
    std::shared_ptr<const bool> alive_;
};

}  // namespace platform::ui
