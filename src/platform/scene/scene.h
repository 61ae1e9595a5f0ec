#pragma once
// The scene and object runtime.
//
// A Scene is a tree of SceneObjects under one root; objects carry Components (screen
// classes of the game and the widgets of the UI toolkit are both components). The Runtime
// owns the current scene, the scheduler of tasks, the registry of component classes, the
// layout library (scenes and templates read from layout files) and the services the game
// reaches the platform through.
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
// Destroying an object detaches it from its parent at once (finds no longer see it) and
// frees it at the end of the frame, so pointers held by code running in the same frame stay
// valid until then. Across frames keep an ObjectHandle, which reads nullptr once the object
// is destroyed.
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
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/result.h"
#include "platform/core/scheduler.h"
#include "platform/core/task.h"
#include "platform/scene/field_values.h"

namespace platform {

class SceneObject;
class Scene;
class Runtime;
class Component;
struct Services;
struct SceneOps;  // the runtime's own tree operations (scene.cpp)

// --- component classes ------------------------------------------------------------------

// Vec3, Color and FieldValue (what a layout gives a field) and their readers: field_values.h.

// What a component class looks up in the scene it is built into (its layout contract),
// stated beside the class as a short static list:
//
//   class ErrorsHandler : public platform::Component {
//   public:
//       static inline const platform::LayoutNeeds layout_needs = {
//           platform::needs::child<platform::ui::Label>("Label"),      // a child path from its object
//           platform::needs::tagged<platform::ui::Label>("balance"),   // the first object with a tag
//           platform::needs::named("Container"),                       // the first object of a name
//           platform::needs::tagged<platform::ui::Widget>("fade", "Sprite"),  // a path below a tagged one
//           platform::needs::self<GetSettings>(),                      // on its own object
//       };
//
// ComponentRegistry::add<T> takes T::layout_needs into the class table; the game's tests
// check every registered class against every scene and template that carries it
// (testing::Harness::unmet_needs).
struct LayoutNeed {
    enum class Find { Tag, Name, Child, Self };
    Find find = Find::Self;
    std::string where;  // Tag: the tag; Name: the name; Child: the path from the component's object
    std::string path;   // Tag and Name: a child path below the object found ("": the object itself)
    const std::type_info* type = nullptr;   // the component expected there; nullptr: the object alone
    bool (*has)(SceneObject&) = nullptr;    // whether the object carries it
};
using LayoutNeeds = std::vector<LayoutNeed>;

// The per-class table: how to make the component, the fields a layout may set, and the
// methods callable by name (button actions in layouts, delayed invocation). Checked when a
// layout loads: a layout naming a class, field or method that does not exist fails to load.
struct ComponentClass {
    std::string name;
    LayoutNeeds needs;  // the class's layout contract (T::layout_needs)
    std::function<std::unique_ptr<Component>()> create;
    // Sets a field from a layout value; returns an error text on a malformed value.
    std::map<std::string, std::function<Status(Component&, const FieldValue&, SceneObject& context)>> fields;
    std::map<std::string, std::function<void(Component&)>> methods;
};

class ComponentRegistry {
public:
    // Registers T under `name` and returns a builder to add fields and methods:
    //   registry.add<ErrorsHandler>("ErrorsHandler")
    //       .method("HideErrorNotification", &ErrorsHandler::HideErrorNotification)
    //       .field("errorNotification", &ErrorsHandler::errorNotification);
    // Field member types understood: bool, int, float, double, std::string, Vec3, Color,
    // SceneObject*, std::vector<SceneObject*>, std::vector<std::string>, and a pointer to a
    // component class (the referenced object's component of that class; an error when it
    // has none); anything else through .field(name, [](T&, const FieldValue&) -> Status {...}).
    // Registering a name again replaces its table in place (existing components keep it).
    template <class T>
    class Builder {
    public:
        template <class M>
        Builder& field(std::string name, M T::*member);
        Builder& field(std::string name, std::function<Status(T&, const FieldValue&)> setter);
        Builder& method(std::string name, void (T::*fn)());

    private:
        friend class ComponentRegistry;
        explicit Builder(ComponentClass& cls) : cls_(&cls) {}
        ComponentClass* cls_;
    };
    template <class T>
    Builder<T> add(std::string name);

    const ComponentClass* find(std::string_view name) const;
    const ComponentClass* find(std::type_index type) const;

private:
    std::map<std::string, std::unique_ptr<ComponentClass>, std::less<>> by_name_;
    std::map<std::type_index, const ComponentClass*> by_type_;
    void put(std::type_index type, std::unique_ptr<ComponentClass> cls);
    template <class T>
    friend class Builder;
};

// --- components -------------------------------------------------------------------------

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    SceneObject& object() const { return *object_; }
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
    friend struct SceneOps;
};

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

// --- objects ----------------------------------------------------------------------------

class SceneObject {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }

    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const;
    // Propagates activation/deactivation callbacks to the subtree whose state changes.
    void set_active(bool active);

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_view_; }
    std::size_t child_count() const { return children_view_.size(); }
    SceneObject* child(std::size_t index) const;
    // A path of child names separated by "/": "buttons/sellButton". First match at each step.
    SceneObject* find_child(std::string_view path) const;
    // Moves this object under another parent (at the end of its children).
    void set_parent(SceneObject& parent);

    Vec3 local_position() const { return position_; }
    void set_local_position(Vec3 p) { position_ = p; }
    Vec3 local_scale() const { return scale_; }
    void set_local_scale(Vec3 s) { scale_ = s; }
    // Position in the canvas (parents' positions and scales applied).
    Vec3 world_position() const;
    Vec3 world_scale() const;

    // A new empty child (active), at the end of the children.
    SceneObject& create_child(std::string name);

    // Deferred destruction: detached now, freed at the end of the frame.
    void destroy();
    void destroy_children();
    bool destroyed() const { return destroyed_; }

    template <class C, class... Args>
    C& add_component(Args&&... args);
    template <class C>
    C* get_component() const;
    template <class C>
    C* get_component_in_children() const;  // this object first, then descendants in order
    template <class C>
    std::vector<C*> get_components_in_children() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Adds a component made by the registry; used by the layout loader.
    Component& add_component_instance(std::unique_ptr<Component> component, const ComponentClass* cls);

    Scene& scene() const { return *scene_; }
    Runtime& runtime() const;

    ObjectHandle handle() const;
    // Names from the scene root down to this object ("UI Root/panel/label"); for logs.
    std::string path() const;

    // Delivers a tap or a trigger contact to every component of the object (skipped when
    // the object is destroyed or not active in the hierarchy). Input and the collider
    // checks call these; a component destroyed by an earlier one is not called.
    void notify_tapped();
    void notify_trigger_entered(SceneObject& other);

private:
    friend class Scene;
    friend class Runtime;
    friend class Component;
    friend struct SceneOps;
    SceneObject(Scene& scene, std::string name);
    void attach_component(Component& c, const ComponentClass* cls);

    Scene* scene_;
    std::string name_;
    std::string tag_;
    bool active_self_ = true;
    bool destroyed_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<SceneObject*> children_view_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 position_{};
    Vec3 scale_{1, 1, 1};
    bool active_in_hierarchy_ = true;
    bool building_ = false;  // part of a layout whose build has not finished
    mutable std::shared_ptr<SceneObject*> handle_;  // made on the first handle()
};

class Scene {
public:
    Scene(Runtime& runtime, std::string name, int build_index);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    const std::string& name() const { return name_; }
    int build_index() const { return build_index_; }
    SceneObject& root() { return *root_; }
    const SceneObject& root() const { return *root_; }
    Runtime& runtime() const { return *runtime_; }

    // First match in hierarchy order (depth first, children in order), active or not;
    // destroyed objects are not found, and neither is anything by an empty tag or name.
    SceneObject* find_by_tag(std::string_view tag) const;
    SceneObject* find_by_name(std::string_view name) const;
    std::vector<SceneObject*> find_all_by_tag(std::string_view tag) const;
    // Visits every live object in hierarchy order.
    void visit(const std::function<void(SceneObject&)>& fn) const;

private:
    friend class SceneObject;
    friend class Runtime;
    friend struct SceneOps;
    Runtime* runtime_;
    std::string name_;
    int build_index_;
    std::unique_ptr<SceneObject> root_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;  // destroyed this frame
};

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
    // Implementation details are the runtime's own (see scene.cpp).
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

// Button actions from layouts. `action` is a Map {target: Reference, component: String,
// method: String}, as the layout loader makes from {"target": {"ref": ...}, "component":
// "ErrorsHandler", "method": "HideErrorNotification"}. The class and method are checked now
// against the target's runtime registry; the component itself is looked up on the target
// each time the callable runs (so a component added by code after the layout was built is
// found), and a target destroyed by then, or without that component, is logged and skipped.
Result<std::function<void()>> bind_action(const FieldValue& action);
// A List of such maps (or one map); the first error wins.
Result<std::vector<std::function<void()>>> bind_actions(const FieldValue& actions);

}  // namespace platform

#include "platform/scene/scene_inl.h"
