/*
 * Runs the scene: loads and switches layouts, instantiates templates and advances everything by
 * one step in frame(). The first scene is built at once; later requests are stored in impl_ and
 * carried out at the end of a frame, after callbacks have run. Callbacks can add, destroy or
 * schedule things while a step is under way, so the loops work on snapshots or indexes and test
 * state again before each call. idle() reads the same queues to tell whether work is near.
 */
#include "platform/scene/scene_ops.h"

#include <utility>

namespace platform {

Runtime::Runtime(Clock& clock, Services services)
    : impl_(std::make_unique<Impl>()), clock_(&clock), services_(std::move(services)) {
    if (!services_.log) services_.log = &null_log();
    last_time_ = clock_->now();
    scheduler_.run_due(last_time_);  // scene time starts at the clock's time
}

// The scene is unloaded in the body, while impl_ and the other members still exist for it to use.
Runtime::~Runtime() {
    impl_->pending = nullptr;
    SceneOps::unload(*this, scene_);
    impl_->replaced.clear();
    scene_.reset();
}

void Runtime::set_layouts(std::shared_ptr<const LayoutLibrary> layouts) { layouts_ = std::move(layouts); }

Status Runtime::load_scene(std::string_view name) {
    if (!layouts_) return no_layouts();
    const Layout* l = layouts_->find_scene(name);
    if (!l) return make_error("no scene named \"" + std::string(name) + "\"");
    if (!scene_) {
        auto built = SceneOps::build_scene(*this, *l);
        if (!built) return Error{built.error()};
        scene_ = std::move(*built);
        SceneOps::finish_build(*this, scene_->root());
        return ok_status();
    }
    // Only one request is kept, so a later call before the switch replaces this one.
    impl_->pending = l;
    // Holds the library so that the plain Layout pointer stays valid if set_layouts() swaps
    // libraries before the switch.
    impl_->pending_library = layouts_;
    return ok_status();
}

Status Runtime::load_scene(int build_index) {
    if (!layouts_) return no_layouts();
    const Layout* l = layouts_->find_scene(build_index);
    if (!l) return make_error("no scene with build index " + std::to_string(build_index));
    return load_scene(l->name);
}

bool Runtime::scene_pending() const { return impl_->pending != nullptr; }
const std::string& Runtime::scene_error() const { return impl_->scene_error; }

// Unlike load_scene(), this replaces the current scene immediately and cancels a waiting request.
Scene& Runtime::load_empty_scene(std::string name) {
    impl_->pending = nullptr;
    impl_->pending_library.reset();
    SceneOps::unload(*this, scene_);
    scene_ = std::make_unique<Scene>(*this, std::move(name), -1);
    return *scene_;
}

Result<SceneObject*> Runtime::instantiate(std::string_view template_name, SceneObject& parent) {
    if (!layouts_) return no_layouts();
    const Layout* l = layouts_->find_template(template_name);
    if (!l) return make_error("no template named \"" + std::string(template_name) + "\"");
    if (&parent.runtime() != this) return make_error("instantiate: the parent belongs to another runtime");
    if (parent.destroyed()) return make_error("instantiate \"" + std::string(template_name) + "\": the parent is destroyed");
    auto keep = layouts_;  // a callback may replace the layouts while this builds
    auto top = SceneOps::build_template(*this, *l, parent);
    if (!top) return top;
    SceneOps::finish_build(*this, **top);
    return top;
}

Runtime::PollerId Runtime::add_poller(std::function<void()> poll) { return impl_->pollers.add(std::move(poll)); }
void Runtime::remove_poller(PollerId id) { impl_->pollers.remove(id); }
Runtime::HookId Runtime::add_late_update(std::function<void(double)> hook) { return impl_->late.add(std::move(hook)); }
void Runtime::remove_late_update(HookId id) { impl_->late.remove(id); }
Runtime::HookId Runtime::add_trigger_check(std::function<void()> check) {
    return impl_->triggers.add(std::move(check));
}
void Runtime::remove_trigger_check(HookId id) { impl_->triggers.remove(id); }
void Runtime::add_idle_probe(std::function<bool()> probe) { impl_->probes.push_back(std::move(probe)); }

void Runtime::frame() {
    Impl& im = *impl_;
    if (im.in_frame) {
        log().error("frame() called from inside a frame; ignored");
        return;
    }
    im.in_frame = true;
    double now = clock_->now();
    if (now < last_time_) now = last_time_;  // scene time never runs backwards
    // If the clock steps back from 12 to 11, now stays 12 and this frame has a delta of 0.
    delta_ = now - last_time_;
    last_time_ = now;
    ++frames_;

    // 1. I/O
    im.pollers.run(log(), "poller");

    // 2. tasks, then delayed invocations
    ++im.pass;
    im.in_task_step = true;
    scheduler_.run_due(now);
    // An index is used because a task may make another component's task set, which appends to
    // owners and could invalidate iterators. Components appended here are reached in the same
    // pass.
    for (std::size_t i = 0; i < im.owners.size(); ++i) {
        Component* c = im.owners[i];
        // Empty slots are skipped, as is a scheduler already marked as run in this pass.
        if (!c || c->pass_ == im.pass) continue;
        if (c->scheduler_->waiting_count() == 0) continue;  // synced when it next starts a task
        c->pass_ = im.pass;
        c->scheduler_->run_due(now);
    }
    im.in_task_step = false;
    {
        const std::uint64_t watermark = im.next_invocation;  // ones made now wait a frame
        im.due.clear();
        for (const auto& [key, inv] : im.invocations) {
            // Keys are sorted by due time, so the first later one ends the search.
            if (key.first > now) break;
            if (key.second < watermark) im.due.push_back(key);
        }
        // Only keys are kept, since an invocation may remove others that are due; each key is
        // looked up again before use.
        for (const auto& key : im.due) {
            auto it = im.invocations.find(key);
            if (it == im.invocations.end()) continue;  // its component went meanwhile
            // Taken out of the map before the call, so the function can schedule more or destroy
            // its component without touching a live entry.
            Impl::Invocation inv = std::move(it->second);
            im.invocations.erase(it);
            --inv.component->pending_invocations_;
            Component* c = inv.component;
            guarded(log(), c, inv.method.c_str(), [&] { inv.fn(*c); });
        }
    }

    // 3. first frames, then updates, over the objects active when the step began
    if (scene_) {
        auto& list = im.update_list;
        list.clear();
        // The walk only collects objects, so callbacks that change the tree later do not disturb
        // the recursion. The lambda receives itself as self because it cannot name itself.
        auto walk = [&list](SceneObject& o, auto& self) -> void {
            // A subtree without a component that updates or waits for its first frame has
            // nothing for this step (a grid of 10,000 cells of widgets costs nothing here).
            if (!o.active_in_hierarchy() || o.building_ || o.to_update_ == 0) return;
            list.push_back(&o);
            for (SceneObject* c : o.children()) self(*c, self);
        };
        walk(scene_->root(), walk);
        // A component activated during this pass sets the flag again, for the next frame.
        if (std::exchange(im.first_frames_pending, false)) {
            for (SceneObject* o : list) {
                // Indexed, with the size read again each turn, because a callback may add
                // components to this object.
                for (std::size_t i = 0; i < o->components_.size(); ++i) {
                    // Tested before each component because the previous callback may have
                    // destroyed or deactivated the object.
                    if (o->destroyed_ || !o->active_in_hierarchy_) break;
                    Component* c = o->components_[i].get();
                    if (c->first_frame_done_ || !c->active_notified_ || c->retired_) continue;
                    c->first_frame_done_ = true;
                    // A class without its own on_update was counted only for its first frame, so
                    // it stops counting here and its subtree can be skipped later.
                    if (!c->updates_) o->add_to_update(-1);
                    guarded(log(), c, "on_first_frame", [c] { c->on_first_frame(); });
                }
            }
        }
        for (SceneObject* o : list) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                if (o->destroyed_ || !o->active_in_hierarchy_) break;
                Component* c = o->components_[i].get();
                // A component activated after the first-frame pass is passed over, so on_update
                // does not come before on_first_frame.
                if (!c->first_frame_done_ || !c->active_notified_ || c->retired_) continue;
                guarded(log(), c, "on_update", [c] { c->on_update(); });
            }
        }
    }

    // 4. tweens and springs
    im.late.run(log(), "late update", delta_);
    // 5. trigger contacts
    im.triggers.run(log(), "trigger check");

    // 6. free what was destroyed; switch scenes
    if (scene_) SceneOps::free_graveyard(*scene_);
    im.replaced.clear();
    {
        // Closes the gaps in owners while keeping the order, and renumbers the slots: [A, null, B]
        // becomes [A, B], with B moving from slot 2 to 1.
        std::size_t w = 0;
        for (std::size_t r = 0; r < im.owners.size(); ++r) {
            if (Component* c = im.owners[r]) {
                c->owner_slot_ = w;
                im.owners[w++] = c;
            }
        }
        im.owners.resize(w);
    }
    if (im.pending) {
        const Layout* l = im.pending;
        // Both request fields are emptied before building, so a load_scene() made during the
        // switch is kept for the next frame. The local library keeps l alive until the block ends.
        auto library = std::move(im.pending_library);
        im.pending = nullptr;
        // The new scene is built before the old one is unloaded, so a failed build leaves the
        // current scene running and its error in scene_error.
        auto built = SceneOps::build_scene(*this, *l);
        if (!built) {
            im.scene_error = built.error();
            log().error("scene \"{}\" not loaded: {}", l->name, built.error());
        } else {
            im.scene_error.clear();
            SceneOps::unload(*this, scene_);
            im.replaced.clear();
            scene_ = std::move(*built);
            SceneOps::finish_build(*this, scene_->root());
        }
    }
    im.in_frame = false;
}

// True when nothing is ready or due within horizon seconds. At time 10 with a horizon of 0.5, a
// timer at 10.4 makes it false and one at 10.6 does not.
bool Runtime::idle(double horizon) const {
    const Impl& im = *impl_;
    if (im.pending) return false;
    const double limit = time() + horizon;
    auto busy = [limit](const Scheduler& s) {
        if (s.has_ready()) return true;
        auto t = s.next_timer();
        return t && *t <= limit;
    };
    if (busy(scheduler_)) return false;
    for (const Component* c : im.owners)
        if (c && busy(*c->scheduler_)) return false;
    // The map is ordered by due time, so its first entry is enough to check.
    if (!im.invocations.empty() && im.invocations.begin()->first.first <= limit) return false;
    for (const auto& probe : im.probes)
        if (!probe()) return false;
    return true;
}

}  // namespace platform
