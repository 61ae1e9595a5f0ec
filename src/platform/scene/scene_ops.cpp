// The tree operations that deliver the component lifecycle (written in component.h):
// activation and deactivation, creation passes, destruction, unloading, and bringing a
// component's scheduler up to the frame.
#include "platform/scene/scene_ops.h"

#include <algorithm>
#include <utility>

namespace platform {

void collect_pre(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (SceneObject* c : o.children()) collect_pre(*c, out);
}

void collect_post(SceneObject& o, std::vector<SceneObject*>& out) {
    for (SceneObject* c : o.children()) collect_post(*c, out);
    out.push_back(&o);
}

void SceneOps::set_flags(SceneObject& o, bool parent_active) {
    o.active_in_hierarchy_ = parent_active && o.active_self_ && !o.destroyed_;
    for (auto& c : o.children_) set_flags(*c, o.active_in_hierarchy_);
}

// on_activated for every created component whose object is active now and not yet told;
// rechecked per component, because callbacks change the tree as they run.
void SceneOps::deliver_activation(Runtime& rt, const std::vector<SceneObject*>& pre) {
    for (SceneObject* o : pre) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            if (!o->active_in_hierarchy_ || o->destroyed_ || o->building_) break;
            Component* c = o->components_[i].get();
            if (!c->created_ || c->retired_ || c->active_notified_) continue;
            c->active_notified_ = true;
            rt.impl_->first_frames_pending = true;
            guarded(rt.log(), c, "on_activated", [c] { c->on_activated(); });
        }
    }
}

// on_deactivated for every told component whose object is no longer active.
void SceneOps::deliver_deactivation(Runtime& rt, const std::vector<SceneObject*>& post) {
    for (SceneObject* o : post) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            if (o->active_in_hierarchy_ && !o->destroyed_) break;
            Component* c = o->components_[i].get();
            if (!c->active_notified_) continue;
            c->active_notified_ = false;
            guarded(rt.log(), c, "on_deactivated", [c] { c->on_deactivated(); });
        }
    }
}

// After a change of own or parent activity: the subtree's flags, then the callbacks.
void SceneOps::refresh(SceneObject& o) {
    const bool before = o.active_in_hierarchy_;
    set_flags(o, o.parent_ ? o.parent_->active_in_hierarchy_ : true);
    if (before == o.active_in_hierarchy_) return;
    Runtime& rt = o.runtime();
    std::vector<SceneObject*> list;
    if (o.active_in_hierarchy_) {
        collect_pre(o, list);
        deliver_activation(rt, list);
    } else {
        collect_post(o, list);
        deliver_deactivation(rt, list);
    }
}

// Its tasks never resume (not even later in a pass of its scheduler that is under way),
// its delayed invocations are dropped.
void SceneOps::retire(Runtime& rt, Component& c) {
    if (c.retired_) return;
    c.retired_ = true;
    if (c.scheduler_) c.scheduler_->cancel_all();
    Runtime::Impl& im = *rt.impl_;
    if (c.owner_slot_ != kNoSlot) {
        if (c.owner_slot_ < im.owners.size() && im.owners[c.owner_slot_] == &c) im.owners[c.owner_slot_] = nullptr;
        c.owner_slot_ = kNoSlot;
    }
    if (c.pending_invocations_ > 0) {
        std::erase_if(im.invocations, [&c](const auto& kv) { return kv.second.component == &c; });
        c.pending_invocations_ = 0;
    }
}

void SceneOps::retire_quietly(Runtime& rt, SceneObject& o) {
    o.destroyed_ = true;
    o.active_in_hierarchy_ = false;
    if (o.handle_) *o.handle_ = nullptr;
    for (auto& c : o.components_) retire(rt, *c);
    for (auto& child : o.children_) retire_quietly(rt, *child);
}

// Destruction of a subtree still in memory: marks, ends tasks and invocations, then
// on_deactivated and on_destroyed, children before parents.
void SceneOps::kill(SceneObject& top) {
    Runtime& rt = top.runtime();
    std::vector<SceneObject*> post;
    collect_post(top, post);
    for (SceneObject* o : post) {
        o->destroyed_ = true;
        o->active_in_hierarchy_ = false;
        if (o->handle_) *o->handle_ = nullptr;
    }
    for (SceneObject* o : post)
        for (auto& c : o->components_) retire(rt, *c);
    deliver_deactivation(rt, post);
    for (SceneObject* o : post) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            retire(rt, *c);  // also one added by a callback on the way
            if (!c->created_ || c->destroyed_notified_) continue;
            c->destroyed_notified_ = true;
            guarded(rt.log(), c, "on_destroyed", [c] { c->on_destroyed(); });
        }
    }
}

// Moves a child out of its parent into the scene's graveyard.
void SceneOps::detach_to_graveyard(SceneObject& o) {
    SceneObject* p = o.parent_;
    auto it = std::find_if(p->children_.begin(), p->children_.end(),
                           [&o](const std::unique_ptr<SceneObject>& c) { return c.get() == &o; });
    o.scene_->graveyard_.push_back(std::move(*it));
    p->children_.erase(it);
    std::erase(p->children_view_, &o);
    o.parent_ = nullptr;
    ++o.scene_->transform_epoch_;
}

// on_created for every component of the subtree not yet created, parents first, until
// no callback adds another.
void SceneOps::create_pass(Runtime& rt, SceneObject& top) {
    std::vector<SceneObject*> pre;
    for (bool again = true; again;) {
        again = false;
        pre.clear();
        collect_pre(top, pre);
        for (SceneObject* o : pre) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                if (o->destroyed_) break;
                Component* c = o->components_[i].get();
                if (c->created_ || c->retired_) continue;
                c->created_ = true;
                again = true;
                guarded(rt.log(), c, "on_created", [c] { c->on_created(); });
            }
        }
    }
}

void SceneOps::finish_build(Runtime& rt, SceneObject& top) {
    create_pass(rt, top);
    if (top.destroyed_) return;
    // A template built inside a layout still building: that build activates it.
    if (top.parent_ && top.parent_->building_) return;
    std::vector<SceneObject*> pre;
    collect_pre(top, pre);
    for (SceneObject* o : pre) o->building_ = false;
    deliver_activation(rt, pre);
}

void SceneOps::free_graveyard(Scene& s) {
    // Freeing runs task frames' destructors, which may destroy more objects.
    while (!s.graveyard_.empty()) {
        auto dead = std::move(s.graveyard_);
        s.graveyard_.clear();
        dead.clear();
    }
}

void SceneOps::unload(Runtime& rt, std::unique_ptr<Scene>& scene) {
    if (!scene) return;
    kill(scene->root());
    if (rt.impl_->in_frame) {
        // Code of this frame may still run inside what it destroyed (a task that destroyed
        // its own object): the scene and its graveyard go at the end of the frame.
        rt.impl_->replaced.push_back(std::move(scene));
    } else {
        free_graveyard(*scene);
        scene.reset();
    }
}

// Brings a component's scheduler up to the current frame before a task starts on it.
// During the task step a scheduler that has not run yet runs now (so that a wait begun
// now is not resumed by its run later in the same step); at any other point only its
// time moves, and what became due waits for the next task step, as it does everywhere.
void SceneOps::sync_tasks(Component& c) {
    if (!c.object_ || c.retired_) return;
    Runtime& rt = c.runtime();
    if (c.pass_ == rt.impl_->pass) return;
    if (!rt.impl_->in_task_step) {
        c.scheduler_->set_time(rt.time());
        return;
    }
    c.pass_ = rt.impl_->pass;
    c.scheduler_->run_due(rt.time());
}

}  // namespace platform
