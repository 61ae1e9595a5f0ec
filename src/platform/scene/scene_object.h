#pragma once
// SceneObject, a node of the tree (name, tag, activity, position and scale, children,
// components), and Scene, the tree under one root. Include platform/scene/scene.h.
//
// Destroying an object detaches it from its parent at once (finds no longer see it) and
// frees it at the end of the frame, so pointers held by code running in the same frame stay
// valid until then. Across frames keep an ObjectHandle, which reads nullptr once the object
// is destroyed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"

namespace platform {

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
    void set_local_position(Vec3 p);
    Vec3 local_scale() const { return scale_; }
    void set_local_scale(Vec3 s);
    // Position in the canvas (parents' positions and scales applied). Kept until a position,
    // scale or parent changes anywhere in the scene (then computed again on the next read,
    // each parent once), so the layout's many reads in a frame do not walk to the root.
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

    // What the drawing of a frame needs to skip a subtree that is out of sight without
    // walking it. The extent is the area the subtree's widgets may cover, in the object's own
    // units (before its own position and scale), kept by the renderer. Every change that can
    // alter it stamps the object and its ancestors with the scene's extent epoch: a child
    // moved, scaled, added, removed, moved away, activated or deactivated, a component added,
    // a widget resized (the toolkit's setters call mark_extent_changed). An extent computed in
    // epoch E holds while the stamp is at most E; the renderer starts the next epoch after it
    // has read the tree (Scene::next_extent_epoch).
    struct Extent {
        float left = 0, bottom = 0, right = 0, top = 0;
        bool empty = true;
        bool uniform = true;       // every scale inside keeps width and height in proportion
        std::uint64_t computed = 0;  // the epoch it was computed in; 0: never
    };
    Extent& extent() const { return extent_; }
    bool extent_current() const { return extent_.computed != 0 && extent_changed_ <= extent_.computed; }
    void mark_extent_changed();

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
    // Components in this subtree that the frame's update step must reach (one that updates,
    // or one whose first frame has not come yet); subtrees without any are not walked.
    std::size_t to_update_ = 0;
    void add_to_update(std::ptrdiff_t n);  // on this object and every ancestor
    std::uint64_t extent_changed_ = 0;
    mutable Extent extent_;
    void refresh_world() const;
    mutable Vec3 world_position_{};
    mutable Vec3 world_scale_{1, 1, 1};
    mutable std::uint64_t world_epoch_ = 0;  // the scene's transform epoch they were computed in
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

    // Moves on at every change that can alter a size on the canvas: a widget resized, a scale,
    // a panel's clip, an object added, removed, moved under another parent, activated or
    // deactivated, a component added. Positions alone leave it. Layout rules that size a
    // widget from another's size re-apply only when it moved on.
    std::uint64_t size_epoch() const { return size_epoch_; }
    void note_size_change() { ++size_epoch_; }

    // The epoch that changes to objects' extents are stamped with (see SceneObject::Extent).
    std::uint64_t extent_epoch() const { return extent_epoch_; }
    void next_extent_epoch() { ++extent_epoch_; }

private:
    friend class SceneObject;
    friend class Runtime;
    friend struct SceneOps;
    Runtime* runtime_;
    std::string name_;
    int build_index_;
    std::unique_ptr<SceneObject> root_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;  // destroyed this frame
    std::uint64_t extent_epoch_ = 1;
    std::uint64_t transform_epoch_ = 1;
    std::uint64_t size_epoch_ = 1;  // moves on at every change of a position, scale or parent
};

// Platform services the game reaches through the runtime. Pointers are never null once the

}  // namespace platform

#include "platform/scene/scene_inl.h"
