/*
 * Maintains the object tree and the values cached from it. children_ owns the objects and
 * children_view_ mirrors it in the same order, so code that changes one must change the other.
 * Counts of components to update are carried up to every ancestor, while epochs on the scene mark
 * cached transforms and sizes as stale. Changes of activity go through SceneOps::refresh, which
 * comes after the tree is consistent because callbacks may change it again. Destroyed objects pass
 * to the scene's graveyard and are freed later, so pointers held during callbacks stay valid.
 */
#include "platform/scene/scene_ops.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

// Searches depth first, parent before children, and returns the first match, inactive objects
// included.
const SceneObject* find_in(const SceneObject& o, bool (*match)(const SceneObject&, std::string_view),
                           std::string_view key) {
    if (key.empty()) return nullptr;  // untagged or unnamed objects are not found by ""
    if (match(o, key)) return &o;
    for (const SceneObject* c : o.children())
        if (const SceneObject* f = find_in(*c, match, key)) return f;
    return nullptr;
}

bool tag_is(const SceneObject& o, std::string_view tag) { return o.tag() == tag; }
bool name_is(const SceneObject& o, std::string_view name) { return o.name() == name; }

}  // namespace

// --- SceneObject ----------------------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() {
    // Task frames first, while every component they may point at still exists.
    auto release = [](SceneObject& o, auto& self) -> void {
        for (auto& c : o.components_)
            if (c->tasks_) c->tasks_->clear();
        for (auto& child : o.children_) self(*child, self);
    };
    // Covers the whole subtree before anything is freed, since a task on one object may point at a
    // component of another. Each child's destructor repeats the walk and finds its tasks already
    // cleared.
    release(*this, release);
    while (!children_.empty()) children_.pop_back();
    // The view points at children just freed, so it is emptied before the component destructors
    // run.
    children_view_.clear();
    while (!components_.empty()) components_.pop_back();
    // Every ObjectHandle to this object shares this one cell, so a single write turns them all
    // null.
    if (handle_) *handle_ = nullptr;
}

Runtime& SceneObject::runtime() const { return scene_->runtime(); }

bool SceneObject::active_in_hierarchy() const { return active_in_hierarchy_; }

void SceneObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    ++scene_->size_epoch_;
    if (parent_) parent_->mark_extent_changed();
    // A destroyed object still records the flag but gets no activation change from it.
    if (destroyed_) return;
    SceneOps::refresh(*this);
}

SceneObject* SceneObject::child(std::size_t index) const {
    return index < children_view_.size() ? children_view_[index] : nullptr;
}

// Follows one direct child per step and never backtracks. With two children named "row" of which
// only the second has an "icon", "row/icon" gives null, because the first "row" is taken. A
// trailing slash asks for a child with an empty name.
SceneObject* SceneObject::find_child(std::string_view path) const {
    if (path.empty()) return nullptr;
    const SceneObject* at = this;
    while (true) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const SceneObject* c : at->children_view_)
            if (c->name_ == step) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) return const_cast<SceneObject*>(at);
        path.remove_prefix(slash + 1);
    }
}

void SceneObject::set_parent(SceneObject& parent) {
    if (destroyed_ || !parent_) {
        runtime().log().warn("set_parent: \"{}\" is {}", name_, destroyed_ ? "destroyed" : "a scene root");
        return;
    }
    if (parent.scene_ != scene_ || parent.destroyed_) {
        runtime().log().warn("set_parent: \"{}\" cannot move under \"{}\"", name_, parent.name_);
        return;
    }
    // The walk starts at the new parent itself, so moving an object under itself is refused too.
    // Otherwise the subtree would own itself and be cut off from the root.
    for (const SceneObject* p = &parent; p; p = p->parent_)
        if (p == this) {
            runtime().log().warn("set_parent: \"{}\" cannot move under its own descendant", name_);
            return;
        }
    SceneObject* old = parent_;
    // Both parents are stamped before the move. The moved object may already carry the current
    // stamp, and mark_extent_changed relies on the ancestors of a stamped object carrying it as
    // well.
    old->mark_extent_changed();
    parent.mark_extent_changed();
    // The subtree's count leaves the old chain of ancestors and joins the new one. Ancestors
    // common to both end unchanged: with 3 moved, a root at 10 goes to 7 and back to 10.
    old->add_to_update(-static_cast<std::ptrdiff_t>(to_update_));
    parent.add_to_update(static_cast<std::ptrdiff_t>(to_update_));
    auto it = std::find_if(old->children_.begin(), old->children_.end(),
                           [this](const std::unique_ptr<SceneObject>& c) { return c.get() == this; });
    // Holds the object while it is in neither list. Moving under the current parent is allowed and
    // makes it the last sibling.
    std::unique_ptr<SceneObject> me = std::move(*it);
    old->children_.erase(it);
    std::erase(old->children_view_, this);
    parent.children_.push_back(std::move(me));
    parent.children_view_.push_back(this);
    parent_ = &parent;
    // Local position and scale are kept, so the object's place in the world changes with its
    // parent.
    ++scene_->transform_epoch_;
    ++scene_->size_epoch_;
    SceneOps::refresh(*this);
}

// to_update_ counts for the object and its whole subtree, hence the walk up to the root. The sum
// is done in signed arithmetic; taking off more than was counted would wrap to a huge value.
void SceneObject::add_to_update(std::ptrdiff_t n) {
    if (n == 0) return;
    for (SceneObject* o = this; o != nullptr; o = o->parent_)
        o->to_update_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(o->to_update_) + n);
}

void SceneObject::mark_extent_changed() {
    // Ancestors of a stamped object carry the stamp already.
    const std::uint64_t now = scene_->extent_epoch_;
    // Stopping at the first current stamp makes repeated marks within one extent epoch cheap:
    // after a leaf is marked, marking its sibling stamps the shared parent's child only and ends
    // there.
    for (SceneObject* o = this; o != nullptr && o->extent_changed_ != now; o = o->parent_) o->extent_changed_ = now;
}

void SceneObject::set_local_position(Vec3 p) {
    if (p == position_) return;
    position_ = p;
    // The epoch belongs to the scene, so one move makes every object's cached world values stale;
    // they are recomputed only when asked for. The early return above spares that for an unchanged
    // position.
    ++scene_->transform_epoch_;
    if (parent_) parent_->mark_extent_changed();
}

void SceneObject::set_local_scale(Vec3 s) {
    if (s == scale_) return;
    scale_ = s;
    ++scene_->transform_epoch_;
    ++scene_->size_epoch_;
    if (parent_) parent_->mark_extent_changed();
}

// The parent's world position plus its world scale times the local position, from the root
// down; each object computed once per transform epoch.
void SceneObject::refresh_world() const {
    const std::uint64_t epoch = scene_->transform_epoch_;
    if (world_epoch_ == epoch) return;
    // Also the case of a destroyed object cut from its parent: its local values then count as
    // world values.
    if (!parent_) {
        world_position_ = position_;
        world_scale_ = scale_;
    } else {
        // Refreshes the ancestors as a side effect, so siblings asked later in the same epoch
        // compute only themselves.
        parent_->refresh_world();
        const Vec3 pp = parent_->world_position_, ps = parent_->world_scale_;
        // With the parent at world x 10 and world scale 2, a local x of 3 gives 10 + 2 * 3 = 16,
        // and a local scale of 0.5 gives a world scale of 1.
        world_position_ = Vec3{pp.x + ps.x * position_.x, pp.y + ps.y * position_.y, pp.z + ps.z * position_.z};
        world_scale_ = Vec3{ps.x * scale_.x, ps.y * scale_.y, ps.z * scale_.z};
    }
    world_epoch_ = epoch;
}

Vec3 SceneObject::world_position() const {
    refresh_world();
    return world_position_;
}

Vec3 SceneObject::world_scale() const {
    refresh_world();
    return world_scale_;
}

SceneObject& SceneObject::create_child(std::string name) {
    std::unique_ptr<SceneObject> o(new SceneObject(*scene_, std::move(name)));
    o->parent_ = this;
    o->building_ = building_;
    // A child made under a destroyed object is born destroyed and inactive, so components added to
    // it are retired at once and get no on_created.
    o->destroyed_ = destroyed_;
    o->active_in_hierarchy_ = active_in_hierarchy_ && !destroyed_;
    ++scene_->size_epoch_;
    mark_extent_changed();
    SceneObject& ref = *o;
    children_.push_back(std::move(o));
    children_view_.push_back(&ref);
    return ref;
}

void SceneObject::destroy() {
    if (destroyed_) return;
    if (!parent_) {
        runtime().log().warn("the root of scene \"{}\" cannot be destroyed", scene_->name());
        return;
    }
    // The parent's stamp and count are settled first, while the link to it still exists.
    parent_->mark_extent_changed();
    ++scene_->size_epoch_;
    parent_->add_to_update(-static_cast<std::ptrdiff_t>(to_update_));
    SceneOps::detach_to_graveyard(*this);
    SceneOps::kill(*this);
}

void SceneObject::destroy_children() {
    if (children_.empty()) return;
    mark_extent_changed();
    std::ptrdiff_t gone_updates = 0;
    // Summed so the ancestors are walked once: children counting 2, 0 and 3 take 5 off this object
    // and each ancestor.
    for (const auto& c : children_) gone_updates += static_cast<std::ptrdiff_t>(c->to_update_);
    add_to_update(-gone_updates);
    std::vector<SceneObject*> gone = children_view_;
    ++scene_->transform_epoch_;
    ++scene_->size_epoch_;
    // All children are detached before the first callback runs, so none of those callbacks can
    // reach a sibling through this object. The graveyard keeps them allocated meanwhile.
    for (auto& c : children_) {
        c->parent_ = nullptr;
        scene_->graveyard_.push_back(std::move(c));
    }
    children_.clear();
    children_view_.clear();
    // Children already marked destroyed, such as those created under a destroyed object, are only
    // moved to the graveyard and not killed again.
    for (SceneObject* c : gone)
        if (!c->destroyed_) SceneOps::kill(*c);
}

Component& SceneObject::add_component_instance(std::unique_ptr<Component> component, const ComponentClass* cls) {
    if (!component) throw std::invalid_argument("add_component_instance: no component");
    if (!cls) cls = runtime().registry().find(std::type_index(typeid(*component)));
    Component& ref = *component;
    components_.push_back(std::move(component));
    mark_extent_changed();
    ++scene_->size_epoch_;
    add_to_update(1);  // its first frame is to come
    // Comes before any callback, which may ask the component for its object.
    attach_component(ref, cls);
    if (destroyed_) {
        SceneOps::retire(runtime(), ref);
        return ref;
    }
    if (building_) return ref;  // the build runs its callbacks
    Runtime& rt = runtime();
    // Set before the call, so code run from on_created, a destroy() included, already sees the
    // component as created.
    ref.created_ = true;
    guarded(rt.log(), &ref, "on_created", [&ref] { ref.on_created(); });
    // Everything is checked again because on_created may have destroyed or deactivated the object,
    // or toggled it so that on_activated was already delivered.
    if (!ref.retired_ && !ref.active_notified_ && active_in_hierarchy_ && !destroyed_ && !building_) {
        ref.active_notified_ = true;
        rt.impl_->first_frames_pending = true;
        guarded(rt.log(), &ref, "on_activated", [&ref] { ref.on_activated(); });
    }
    return ref;
}

void SceneObject::attach_component(Component& c, const ComponentClass* cls) {
    c.object_ = this;
    c.class_ = cls;
}

// The shared cell is made on first request and reused by later handles. If the object is already
// destroyed by then, the cell starts out null.
ObjectHandle SceneObject::handle() const {
    if (!handle_) handle_ = std::make_shared<SceneObject*>(destroyed_ ? nullptr : const_cast<SceneObject*>(this));
    ObjectHandle h;
    h.ref_ = handle_;
    return h;
}

// Leaves out the root's name, so the result suits find_child on the root: a Button in a Panel
// gives "Panel/Button". The root itself, or an object cut from its parent, gives an empty string.
std::string SceneObject::path() const {
    std::vector<const std::string*> names;
    for (const SceneObject* o = this; o && o->parent_; o = o->parent_) names.push_back(&o->name_);
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += **it;
    }
    return out;
}

void SceneObject::notify_tapped() {
    Runtime& rt = runtime();
    // Goes by index and rereads the size because a callback may add components and reallocate the
    // vector. The object's state is checked each round, as a callback may also destroy or
    // deactivate it.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (destroyed_ || !active_in_hierarchy_) return;
        Component* c = components_[i].get();
        if (c->retired_ || !c->active_notified_) continue;
        guarded(rt.log(), c, "on_tapped", [c] { c->on_tapped(); });
    }
}

// Delivery follows notify_tapped's rules and reaches this object's components only; the other
// object needs a call of its own.
void SceneObject::notify_trigger_entered(SceneObject& other) {
    Runtime& rt = runtime();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (destroyed_ || !active_in_hierarchy_) return;
        Component* c = components_[i].get();
        if (c->retired_ || !c->active_notified_) continue;
        guarded(rt.log(), c, "on_trigger_entered", [c, &other] { c->on_trigger_entered(other); });
    }
}

// --- Scene ----------------------------------------------------------------------------------

Scene::Scene(Runtime& runtime, std::string name, int build_index)
    : runtime_(&runtime), name_(std::move(name)), build_index_(build_index) {
    root_.reset(new SceneObject(*this, name_));
}

Scene::~Scene() {
    // Normally unloaded (with callbacks) before; either way no task or invocation survives.
    SceneOps::retire_quietly(*runtime_, *root_);
    // Everything in both trees is retired before anything is freed. The objects are then released
    // here, while the scene's other members still exist.
    for (auto& o : graveyard_) SceneOps::retire_quietly(*runtime_, *o);
    graveyard_.clear();
    root_.reset();
}

SceneObject* Scene::find_by_tag(std::string_view tag) const {
    return const_cast<SceneObject*>(find_in(*root_, tag_is, tag));
}

SceneObject* Scene::find_by_name(std::string_view name) const {
    return const_cast<SceneObject*>(find_in(*root_, name_is, name));
}

std::vector<SceneObject*> Scene::find_all_by_tag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    // Without this, an empty tag would match every untagged object.
    if (tag.empty()) return out;
    auto walk = [&](SceneObject& o, auto& self) -> void {
        if (o.tag() == tag) out.push_back(&o);
        for (SceneObject* c : o.children()) self(*c, self);
    };
    walk(*root_, walk);
    return out;
}

void Scene::visit(const std::function<void(SceneObject&)>& fn) const {
    // The visitor may change the tree: walk a snapshot, skipping what it destroyed.
    std::vector<SceneObject*> list;
    collect_pre(*root_, list);
    // Objects the visitor creates are not visited. Reading destroyed() on a listed object relies
    // on destroyed ones staying in the graveyard during the walk.
    for (SceneObject* o : list)
        if (!o->destroyed()) fn(*o);
}

}  // namespace platform
