#pragma once
// Component, the base of every screen class and widget, and ObjectHandle. The order of the
// callbacks (the component lifecycle) is written in runtime.h. Include platform/scene/scene.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/result.h"
#include "platform/core/scheduler.h"
#include "platform/core/task.h"
#include "platform/scene/registry.h"

namespace platform {

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    SceneObject& object() const { return *object_; }
    bool attached() const { return object_ != nullptr; }  // added to an object
    Runtime& runtime() const;
    Services& services() const;
    Log& log() const;

    // The class-table entry, when the class is registered (nullptr otherwise).
    const ComponentClass* component_class() const { return class_; }

    // Tasks owned by this component: they end when it is destroyed (never resumed again,
    // frames freed at the end of that frame). start_task runs the task at once to its first
    // wait; on a destroyed component it drops the task unstarted.
    void start_task(Task<void> task);
    TaskSet& tasks();

    // Calls the registered method `method` `delay` seconds of scene time from now. Several
    // invocations stay pending side by side; a new one does not cancel an earlier one.
    // An unknown method name is an error (nothing is scheduled).
    Status invoke(std::string_view method, double delay);
    // The same for a method of the component's own class, named by its member pointer, so a
    // misspelt or removed method fails to compile:
    //   invoke(&ErrorsHandler::HideErrorNotification, 3.0);
    template <class T>
    Status invoke(void (T::*method)(), double delay);
    // Calls a registered method now; an error for an unknown name.
    Status call(std::string_view method);

    // The callbacks, in the order the runtime delivers them (the lifecycle: runtime.h).
    virtual void on_created() {}
    virtual void on_activated() {}
    virtual void on_first_frame() {}
    virtual void on_update() {}
    virtual void on_deactivated() {}
    virtual void on_destroyed() {}
    virtual void on_tapped() {}
    virtual void on_trigger_entered(SceneObject& other) { (void)other; }

    // True from the moment its object is destroyed or its scene unloads.
    bool retired() const { return retired_; }

private:
    Status schedule(std::function<void(Component&)> fn, std::string label, double delay);

    friend class SceneObject;
    friend class Scene;
    friend class Runtime;
    SceneObject* object_ = nullptr;
    const ComponentClass* class_ = nullptr;
    // Declared before tasks_: the frames go first, then the scheduler their waits are on.
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<TaskSet> tasks_;
    std::uint64_t pass_ = 0;          // the runtime's task pass this scheduler last ran in
    std::size_t owner_slot_ = static_cast<std::size_t>(-1);
    std::size_t pending_invocations_ = 0;
    bool first_frame_done_ = false;
    bool created_ = false;
    bool active_notified_ = false;    // on_activated delivered, on_deactivated not yet
    bool destroyed_notified_ = false;
    bool retired_ = false;
    // Whether the class overrides on_update: the frame's update step looks only into
    // subtrees holding a component that updates or still waits for its first frame. Set where
    // the class is known (add_component<C>, the registry); true when it is not.
    bool updates_ = true;
    friend struct SceneOps;
    friend class ComponentRegistry;
};

// Whether a component class has an on_update of its own (or from a base other than Component).
template <class C>
inline constexpr bool overrides_update = !std::is_same_v<decltype(&C::on_update), void (Component::*)()>;

// A reference to an object that reads nullptr once the object is destroyed (or its scene
// unloads): safe to keep across frames, in callbacks and in statics.
class ObjectHandle {
public:
    ObjectHandle() = default;
    SceneObject* get() const {
        auto p = ref_.lock();
        return p ? *p : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    friend class SceneObject;
    std::weak_ptr<SceneObject*> ref_;
};

// The first C on the object, or nullptr when the object is gone or has none:
//   if (auto* button = component_of<ui::Button>(Main::dailyBonusButton)) button->set_enabled(false);
template <class C>
C* component_of(const ObjectHandle& holder);
template <class C>
C* component_of(const SceneObject* object);

}  // namespace platform
