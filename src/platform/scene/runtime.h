#pragma once
// The Runtime: it owns the current scene, the scheduler of tasks, the registry of component
// classes, the layout library and the services, and runs the frame. The component lifecycle
// and the steps of one frame are written here. Include platform/scene/scene.h.
//
// Lifecycle of a component (the order is pinned by tests/scene):
//   on_created      once, when the component exists and, for objects built from a layout,
//                   after the whole layout (scene or template) is built and every field and
//                   reference is set. Runs even when the object is inactive. Within one layout:
//                   parents before children, components in their order on the object; every
//                   on_created of a layout runs before the first on_activated of it.
//                   A component added by code runs it at once (deferred like the layout's own
//                   when added to an object whose layout is still being built). A template
//                   instantiated from inside a layout's build (a grid filled in on_created)
//                   is created at once and activated with that layout, in hierarchy order.
//   on_activated    each time the object becomes active in the hierarchy (also right after
//                   on_created when it starts active). Parents before children.
//   on_first_frame  once, before the component's first on_update, at the start of the first
//                   frame in which its object is active in the hierarchy. Every pending
//                   on_first_frame of a frame runs before that frame's first on_update.
//                   Objects made or activated during a frame's updates wait for the next frame.
//   on_update       every frame while active in the hierarchy.
//   on_deactivated  each time the object stops being active in the hierarchy (also before
//                   on_destroyed when an active object is destroyed). Children before parents.
//   on_destroyed    once, when the object is destroyed (children before parents) or its scene
//                   unloads. Tasks and delayed invocations of the component end before it.
//                   Destroying runs on_deactivated for the whole subtree first, then
//                   on_destroyed for it, both at the call of destroy(). Only components whose
//                   on_created ran get on_destroyed.
//   on_tapped       a tap on the object's collider (see BoxCollider in the UI toolkit).
//   on_trigger_entered   another object's trigger collider started to overlap this one's.
//   on_activated and on_deactivated always alternate per component, starting with
//   on_activated, even when callbacks activate or deactivate objects themselves.
//   An exception escaping any callback, hook or poller is logged and ends only that call.
//
// One frame (Runtime::frame):
//   1. poll I/O (services register pollers: the HTTP client, the ad network)
//   2. resume due tasks (Scheduler::run_due) and run due delayed invocations. Each component
//      keeps its tasks on a scheduler of its own, run here after the runtime's, so that a
//      destroyed component's tasks can never resume, even later in the same pass; due
//      timers therefore run in time order per component, not across components. A wait of
//      one frame begun during this step resumes in the next frame, whoever began it; a task
//      that becomes due after this step (a completion given in an update) resumes only in
//      the next frame's step 2, never inside another call such as start_task
//   3. on_first_frame for components that have not had it, then on_update for all
//      active components, in hierarchy order
//   4. advance tweens (and spring moves)
//   5. detect trigger contacts (add_trigger_check)
//   6. free objects destroyed during the frame; switch scene if one was requested: the new
//      scene is built first (a failed build keeps the old scene and logs the error), then the
//      old one unloads (deactivated and destroyed callbacks), then the new one's created and
//      activated callbacks run
//
// Tasks keep running while their object is inactive; they end only with the component.
// Scene time (Runtime::time, what wait_seconds and invoke count in) is the clock's time at the
// start of the current frame; it never runs backwards and goes on across scene switches.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/result.h"
#include "platform/core/scheduler.h"
#include "platform/scene/scene_object.h"

namespace platform {

// Platform services the game reaches through the runtime. Pointers are never null once the
// runtime runs: the app or the test fills them (tests with fakes).
struct Services {
    Log* log = nullptr;
    // The rest are declared by their libraries and filled by the app; kept type-erased here
    // so the scene library depends on none of them.
    std::map<std::type_index, std::shared_ptr<void>> extra;

    template <class T>
    T* get() const {
        auto it = extra.find(std::type_index(typeid(T)));
        return it == extra.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    void set(std::shared_ptr<T> service) { extra[std::type_index(typeid(T))] = std::move(service); }
};

// Layout data: scenes and templates by name. Filled by the layout loader.
class LayoutLibrary;

class Runtime {
public:
    Runtime(Clock& clock, Services services);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    Clock& clock() const { return *clock_; }
    Scheduler& scheduler() { return scheduler_; }
    Services& services() { return services_; }
    Log& log() const { return *services_.log; }
    ComponentRegistry& registry() { return registry_; }

    // Scenes and templates; set before the first load_scene.
    void set_layouts(std::shared_ptr<const LayoutLibrary> layouts);
    const LayoutLibrary* layouts() const { return layouts_.get(); }

    // Replaces the current scene at the end of the frame (at once when no scene is loaded).
    // Static state of game classes is untouched. An unknown name or index is an error.
    Status load_scene(std::string_view name);
    Status load_scene(int build_index);
    Scene* scene() const { return scene_.get(); }
    // True while a requested scene waits for the end of the frame.
    bool scene_pending() const;
    // Why the last scene requested for the end of a frame failed to build (also logged);
    // empty once a switch succeeded.
    const std::string& scene_error() const;
    // Replaces the current scene by an empty one at once (tests and tools that build objects
    // in code). Inside a frame the old scene unloads at once but is freed at the frame's end.
    Scene& load_empty_scene(std::string name);

    // Checks every scene and template of the layouts against the registry: component
    // classes, field names, and the component and method of every action
    // ({target, component, method}). The first error names the file, object path and field.
    Status check_layouts() const;

    // Builds a template as a new child of `parent` (created and activated callbacks run).
    Result<SceneObject*> instantiate(std::string_view template_name, SceneObject& parent);

    // I/O pollers run at the start of every frame (the HTTP client, the ad network).
    using PollerId = std::size_t;
    PollerId add_poller(std::function<void()> poll);
    void remove_poller(PollerId id);

    // Every-frame hooks after component updates (tweens and springs register here).
    using HookId = std::size_t;
    HookId add_late_update(std::function<void(double dt)> hook);
    void remove_late_update(HookId id);
    // Trigger-contact detection, after the late updates (the UI toolkit's colliders).
    HookId add_trigger_check(std::function<void()> check);
    void remove_trigger_check(HookId id);

    // Runs one frame at the clock's current time.
    void frame();
    double time() const { return scheduler_.now(); }
    double delta_time() const { return delta_; }
    std::uint64_t frame_count() const { return frames_; }

    // True when nothing is due: no task ready or due within `horizon` seconds, no delayed
    // invocation due within it, no tween or spring running, and every idle probe agrees
    // (the HTTP client adds one: no request in flight).
    bool idle(double horizon = 1.0) const;
    void add_idle_probe(std::function<bool()> probe);

private:
    friend class SceneObject;
    friend class Component;
    friend class Scene;
    friend struct SceneOps;
    // Implementation details are the runtime's own (see scene_ops.h).
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Clock* clock_;
    Services services_;
    Scheduler scheduler_;
    ComponentRegistry registry_;
    std::shared_ptr<const LayoutLibrary> layouts_;
    std::unique_ptr<Scene> scene_;
    double delta_ = 0;
    double last_time_ = 0;
    std::uint64_t frames_ = 0;
};

}  // namespace platform
