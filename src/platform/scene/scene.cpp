/*
 * Runs a tree of scene objects and their components: builds it from layouts, delivers callbacks,
 * steps it frame by frame and frees what was destroyed. A build first makes objects and sets
 * fields with building_ on and no callbacks; finish_build then sends on_created through the whole
 * tree before the first on_activated. Runtime::frame polls, runs tasks and due invocations, sends
 * first frames and updates, runs the late and trigger hooks, then frees the graveyard and switches
 * to a requested scene. Destroyed objects wait in that graveyard, so code still running inside
 * them keeps valid memory. Callbacks may change the tree at almost any point, which is why the
 * loops use indexes and test the flags again before each call.
 */
#include "platform/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/layout/layout.h"

namespace platform {

namespace {

// The owner_slot_ of a component that is not in Runtime::Impl::owners; the largest size_t cannot
// be a real index there.
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

// A component without a registered class is still named in the log, by its implementation-defined
// typeid name.
std::string class_name(const Component& c) {
    if (const ComponentClass* cls = c.component_class()) return cls->name;
    return typeid(c).name();
}

// Runs one callback; an exception ends only that call and is logged with what was running.
template <class F>
void guarded(Log& log, const Component* c, const char* what, F&& f) noexcept {
    // HookList::run and frame() restore their counters and flags after this call with plain
    // statements, which works because nothing thrown by f gets past here.
    try {
        f();
    } catch (const std::exception& e) {
        log.error("{}{}{} ended by an exception: {}", c ? class_name(*c) : std::string(), c ? "." : "", what,
                  e.what());
    } catch (...) {
        log.error("{}{}{} ended by an unknown exception", c ? class_name(*c) : std::string(), c ? "." : "", what);
    }
}

// Hooks that may add or remove hooks (themselves included) while they run: removed ones are
// marked and swept after the walk, added ones wait for the next walk.
template <class Sig>
class HookList {
public:
    // Ids count up from 1 and are not reused, so an id kept after its hook was removed matches
    // nothing.
    std::size_t add(std::function<Sig> fn) {
        entries_.push_back(std::make_unique<Entry>(Entry{next_, std::move(fn), false}));
        return next_++;
    }
    void remove(std::size_t id) {
        // During a walk the entry is only marked, because the function being removed may be the
        // one that is running, and erasing it would destroy it under its own call. An unknown id
        // marks nothing.
        for (auto& e : entries_)
            if (e->id == id) e->removed = true;
        dirty_ = true;
        if (walking_ == 0) sweep();
    }
    // The arguments go on as lvalues instead of being moved, since the same ones are handed to
    // each hook in turn.
    template <class... A>
    void run(Log& log, const char* what, A... args) {
        ++walking_;
        // Reading the size once is what keeps hooks added meanwhile out of this walk. The indexes
        // stay valid because nothing is erased while walking_ is above 0.
        const std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Entry* e = entries_[i].get();  // stays put if the vector grows meanwhile
            if (e->removed) continue;
            guarded(log, nullptr, what, [&] { e->fn(args...); });
        }
        --walking_;
        if (walking_ == 0 && dirty_) sweep();
    }

private:
    struct Entry {
        std::size_t id;
        std::function<Sig> fn;
        bool removed;
    };
    // Each entry has its own heap block, so a running hook does not move when add() makes the
    // vector grow.
    std::vector<std::unique_ptr<Entry>> entries_;
    std::size_t next_ = 1;
    // A count and not a flag: a walk started from inside a hook must not sweep entries that the
    // outer walk still indexes.
    int walking_ = 0;
    bool dirty_ = false;
    void sweep() {
        std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->removed; });
        dirty_ = false;
    }
};

// Appends parents before children and does not clear `out`. The result is a snapshot: callers go
// on using it while callbacks change the tree, and test destroyed_ or the activity of each object
// as they go.
void collect_pre(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (SceneObject* c : o.children()) collect_pre(*c, out);
}

// Children before parents, the order in which deactivation and destruction are delivered.
void collect_post(SceneObject& o, std::vector<SceneObject*>& out) {
    for (SceneObject* c : o.children()) collect_post(*c, out);
    out.push_back(&o);
}

// Depth first, the object itself before its children, and the first match wins: a tag on a parent
// hides the same tag below it, and an earlier sibling's subtree comes before a later sibling.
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

// --- runtime internals ----------------------------------------------------------------------

struct Runtime::Impl {
    // Step 1 of a frame runs the pollers, step 4 the late hooks with the frame's delta, and step 5
    // the triggers.
    HookList<void()> pollers;
    HookList<void(double)> late;
    HookList<void()> triggers;
    // A probe returns true when it has nothing going on; a single false keeps idle() from
    // reporting true.
    std::vector<std::function<bool()>> probes;

    struct Invocation {
        // Not owned. The pointer cannot dangle because retire() erases a component's invocations
        // before the component is freed.
        Component* component;
        std::function<void(Component&)> fn;
        std::string method;
    };
    // Ordered by due time, then by order of request: with keys (2.0, 5), (2.0, 6) and (1.5, 7),
    // number 7 runs first, then 5, then 6. The sequence number also keeps two invocations due at
    // the same time from colliding.
    std::map<std::pair<double, std::uint64_t>, Invocation> invocations;
    std::uint64_t next_invocation = 1;
    std::vector<std::pair<double, std::uint64_t>> due;  // reused every frame

    // Components that own tasks, each with its own scheduler; null slots are swept at the
    // end of the frame.
    std::vector<Component*> owners;
    // Number of the current task step, raised once a frame. A component whose pass_ equals it has
    // already had its scheduler run in this step.
    std::uint64_t pass = 1;
    bool in_task_step = false;  // step 2 of a frame: schedulers are being run

    // Makes unload() postpone freeing a scene, and makes a nested frame() return at once.
    bool in_frame = false;
    // Set whenever a component is told it is active: only then can a first frame be due, so
    // frames without it skip the walk that delivers them.
    bool first_frames_pending = true;
    std::vector<SceneObject*> update_list;  // reused every frame

    // The scene requested for the end of the frame.
    const Layout* pending = nullptr;
    // Owns the layout that `pending` points into, so the request survives a set_layouts() call
    // made before the switch.
    std::shared_ptr<const LayoutLibrary> pending_library;

    // Scenes replaced inside a frame, freed at its end.
    std::vector<std::unique_ptr<Scene>> replaced;
    // Why the last scene switch in frame() failed; emptied by the next switch that builds.
    std::string scene_error;
};

namespace {

// Per-build state: the layout, where it goes, and its components in order for the fields.
struct Build {
    const Layout& layout;
    Scene& scene;
    SceneObject* top = nullptr;  // scene root, or the template instance
    struct Made {
        // Points into the layout, which must therefore outlive the Build.
        const LayoutComponent* desc;
        Component* component;
        SceneObject* object;
        std::string path;
    };
    // Filled by build_object and read by set_fields once all objects exist, so a field may refer
    // to an object that comes later in the layout.
    std::vector<Made> made;
};

// Names the file the component was written in (an included one, or the layout's own).
std::string layout_error(const Layout& l, const LayoutComponent& c, const std::string& path, const std::string& text) {
    // With no file of its own on the component, a layout file "menu" and the path "Panel/Title",
    // the message begins: menu: object "Panel/Title": and the text follows.
    return (c.file.empty() ? l.file : c.file) + ": object \"" + path + "\": " + text;
}

}  // namespace

// Operations on the object tree that need the runtime's private parts; kept out of the
// header so that the header stays the contract.
struct SceneOps {
    static Runtime::Impl& impl(Runtime& rt) { return *rt.impl_; }

    // Recomputes the flags from the top down and runs no callbacks; callers deliver those
    // afterwards. A child with active_self_ on under an inactive parent comes out inactive, yet
    // keeps its own flag and turns active together with the parent.
    static void set_flags(SceneObject& o, bool parent_active) {
        o.active_in_hierarchy_ = parent_active && o.active_self_ && !o.destroyed_;
        for (auto& c : o.children_) set_flags(*c, o.active_in_hierarchy_);
    }

    // on_activated for every created component whose object is active now and not yet told;
    // rechecked per component, because callbacks change the tree as they run.
    static void deliver_activation(Runtime& rt, const std::vector<SceneObject*>& pre) {
        for (SceneObject* o : pre) {
            // The size is read again on each turn, so components that a callback adds to this
            // object are reached as well.
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                if (!o->active_in_hierarchy_ || o->destroyed_ || o->building_) break;
                Component* c = o->components_[i].get();
                // A component without created_ is left out so that on_activated never comes before
                // on_created; create_pass or add_component_instance handles it.
                if (!c->created_ || c->retired_ || c->active_notified_) continue;
                // Set before the call: if on_activated switches its own object off, the component
                // already counts as told and gets the matching on_deactivated, and a nested
                // delivery does not tell it twice.
                c->active_notified_ = true;
                rt.impl_->first_frames_pending = true;
                guarded(rt.log(), c, "on_activated", [c] { c->on_activated(); });
            }
        }
    }

    // on_deactivated for every told component whose object is no longer active.
    static void deliver_deactivation(Runtime& rt, const std::vector<SceneObject*>& post) {
        for (SceneObject* o : post) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                // A callback may have switched the object on again; its remaining components were
                // told they are active and that is true once more, so they hear nothing.
                if (o->active_in_hierarchy_ && !o->destroyed_) break;
                Component* c = o->components_[i].get();
                // This flag is what pairs each on_deactivated with an earlier on_activated.
                // retired_ is deliberately not a reason to skip here, because kill() retires
                // components first and still owes them this call.
                if (!c->active_notified_) continue;
                c->active_notified_ = false;
                guarded(rt.log(), c, "on_deactivated", [c] { c->on_deactivated(); });
            }
        }
    }

    // After a change of own or parent activity: the subtree's flags, then the callbacks.
    static void refresh(SceneObject& o) {
        const bool before = o.active_in_hierarchy_;
        // An object without a parent is treated as if it had an active one, so a scene root
        // depends on its own flag alone.
        set_flags(o, o.parent_ ? o.parent_->active_in_hierarchy_ : true);
        // Descendants derive their state from this object, so if its effective state is the same
        // as before, theirs is too and no callback is due.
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
    static void retire(Runtime& rt, Component& c) {
        // kill() can reach the same component twice, so a second call must change nothing.
        if (c.retired_) return;
        c.retired_ = true;
        // The tasks are cancelled but the task set is kept until ~SceneObject clears it, since one
        // of these tasks may be the code that is destroying the object right now.
        if (c.scheduler_) c.scheduler_->cancel_all();
        Runtime::Impl& im = *rt.impl_;
        // The slot is emptied and not erased: frame() may be walking owners by index, and an erase
        // would shift the components behind it so that one is passed over. The gaps are closed at
        // the end of the frame.
        if (c.owner_slot_ != kNoSlot) {
            if (c.owner_slot_ < im.owners.size() && im.owners[c.owner_slot_] == &c) im.owners[c.owner_slot_] = nullptr;
            c.owner_slot_ = kNoSlot;
        }
        // The count spares components without invocations a scan of the whole map.
        if (c.pending_invocations_ > 0) {
            std::erase_if(im.invocations, [&c](const auto& kv) { return kv.second.component == &c; });
            c.pending_invocations_ = 0;
        }
    }

    // Ends a subtree without any callbacks, for a template that failed to build and for ~Scene.
    // Code that needs on_deactivated and on_destroyed goes through kill() instead.
    static void retire_quietly(Runtime& rt, SceneObject& o) {
        o.destroyed_ = true;
        o.active_in_hierarchy_ = false;
        // The cell is shared with the handles given out by handle(), so this one write makes all
        // of them read as gone.
        if (o.handle_) *o.handle_ = nullptr;
        for (auto& c : o.components_) retire(rt, *c);
        for (auto& child : o.children_) retire_quietly(rt, *child);
    }

    // Destruction of a subtree still in memory: marks, ends tasks and invocations, then
    // on_deactivated and on_destroyed, children before parents.
    static void kill(SceneObject& top) {
        Runtime& rt = top.runtime();
        std::vector<SceneObject*> post;
        collect_post(top, post);
        // The whole subtree is marked before the first callback, so a callback in a child already
        // finds its parents destroyed, and set_active() on any of them can no longer start an
        // activation.
        for (SceneObject* o : post) {
            o->destroyed_ = true;
            o->active_in_hierarchy_ = false;
            if (o->handle_) *o->handle_ = nullptr;
        }
        // Also finished before any callback, so that no callback can find a task or an invocation
        // of this subtree still waiting to run.
        for (SceneObject* o : post)
            for (auto& c : o->components_) retire(rt, *c);
        deliver_deactivation(rt, post);
        for (SceneObject* o : post) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                retire(rt, *c);  // also one added by a callback on the way
                // A component that never got on_created gets no on_destroyed either, such as one
                // added to an object already destroyed.
                if (!c->created_ || c->destroyed_notified_) continue;
                c->destroyed_notified_ = true;
                guarded(rt.log(), c, "on_destroyed", [c] { c->on_destroyed(); });
            }
        }
    }

    // Moves a child out of its parent into the scene's graveyard.
    static void detach_to_graveyard(SceneObject& o) {
        // The object must have a parent; destroy() turns roots away before calling this.
        SceneObject* p = o.parent_;
        auto it = std::find_if(p->children_.begin(), p->children_.end(),
                               [&o](const std::unique_ptr<SceneObject>& c) { return c.get() == &o; });
        // Ownership moves before the empty slot is erased, as erasing first would delete the
        // object. It keeps its address, so pointers to it hold until free_graveyard.
        o.scene_->graveyard_.push_back(std::move(*it));
        p->children_.erase(it);
        std::erase(p->children_view_, &o);
        o.parent_ = nullptr;
    }

    // on_created for every component of the subtree not yet created, parents first, until
    // no callback adds another.
    static void create_pass(Runtime& rt, SceneObject& top) {
        std::vector<SceneObject*> pre;
        // Suppose on_created of an object adds a child with a component. The child inherits
        // building_, so nothing is called yet; the second round finds and creates that component,
        // and the third finds nothing new and ends the loop.
        for (bool again = true; again;) {
            again = false;
            pre.clear();
            collect_pre(top, pre);
            for (SceneObject* o : pre) {
                for (std::size_t i = 0; i < o->components_.size(); ++i) {
                    // on_created may destroy its own object. The pointers in `pre` still hold
                    // then, because the object sits in the graveyard.
                    if (o->destroyed_) break;
                    Component* c = o->components_[i].get();
                    if (c->created_ || c->retired_) continue;
                    // Set before the call, so an object destroyed from inside on_created still
                    // gets its on_destroyed.
                    c->created_ = true;
                    again = true;
                    guarded(rt.log(), c, "on_created", [c] { c->on_created(); });
                }
            }
        }
    }

    static void finish_build(Runtime& rt, SceneObject& top) {
        create_pass(rt, top);
        // An on_created callback may have destroyed the new tree, and then nothing is left to
        // activate.
        if (top.destroyed_) return;
        // A template built inside a layout still building: that build activates it.
        if (top.parent_ && top.parent_->building_) return;
        // Collected afresh, because the callbacks above may have added objects that also need
        // building_ cleared.
        std::vector<SceneObject*> pre;
        collect_pre(top, pre);
        // Cleared on the whole tree before the first on_activated: deliver_activation stops at
        // objects still building, and from here on add_component_instance runs the callbacks of
        // new components itself.
        for (SceneObject* o : pre) o->building_ = false;
        deliver_activation(rt, pre);
    }

    // --- building from layouts ---------------------------------------------------------------

    static Status build_object(Runtime& rt, Build& b, const LayoutObject& d, SceneObject& parent,
                               const std::string& path, bool is_top) {
        SceneObject* o;
        if (is_top && b.top) {
            // build_template has already made the top object. For a scene is_top is false all the
            // way down, so its root is never reused here.
            o = b.top;
        } else {
            o = &parent.create_child(d.name);
        }
        // With this on, attaching components below runs no callbacks; those wait for finish_build.
        o->building_ = true;
        o->tag_ = d.tag;
        // Written directly and not through set_active(), which would start refreshes on a
        // half-built tree. set_flags works out the effective state once the tree is complete.
        o->active_self_ = d.active;
        o->position_ = Vec3{d.position[0], d.position[1], d.position[2]};
        o->scale_ = Vec3{d.scale[0], d.scale[1], d.scale[2]};
        for (const LayoutComponent& cd : d.components) {
            // The table found here is attached to the component, so set_fields can rely on
            // component_class() not being null.
            const ComponentClass* cls = rt.registry().find(cd.type);
            if (!cls) return make_error(layout_error(b.layout, cd, path, "unknown component \"" + cd.type + "\""));
            if (!cls->create)
                return make_error(layout_error(b.layout, cd, path,
                                               "component \"" + cd.type + "\" cannot be made from a layout"));
            std::unique_ptr<Component> made;
            try {
                // A factory that throws a standard exception becomes an ordinary build error
                // carrying the object's path, like an unknown component.
                made = cls->create();
            } catch (const std::exception& e) {
                return make_error(layout_error(b.layout, cd, path, "component \"" + cd.type + "\": " + e.what()));
            }
            if (!made)
                return make_error(layout_error(b.layout, cd, path, "component \"" + cd.type + "\" could not be made"));
            Component& c = o->add_component_instance(std::move(made), cls);
            // Fields are only noted here. Setting them now would fail for any reference to an
            // object that is not built yet.
            b.made.push_back(Build::Made{&cd, &c, o, path});
        }
        for (const LayoutObject& cd : d.children) {
            // Path "Menu" and child "Title" give "Menu/Title"; with an empty path the child's name
            // stands alone. The path is used for error messages.
            auto st = build_object(rt, b, cd, *o, path.empty() ? cd.name : path + "/" + cd.name, false);
            if (!st) return st;
        }
        return ok_status();
    }

    // Paths start below the top of what is being built: the scene root for a scene, the instance's
    // own top object for a template. Tags search more widely.
    static Result<SceneObject*> resolve(Build& b, const LayoutValue& v) {
        SceneObject* found = nullptr;
        if (v.kind == LayoutValue::Kind::Path) {
            // An empty path means the top object itself, which find_child could not return, as it
            // gives nullptr for "".
            found = v.text.empty() ? b.top : b.top->find_child(v.text);
            if (!found) return make_error("no object at path \"" + v.text + "\"");
        } else {
            if (b.layout.kind == Layout::Kind::Template) {
                // The instance's own objects first: each instance refers to its own parts.
                std::vector<SceneObject*> pre;
                collect_pre(*b.top, pre);
                for (SceneObject* o : pre)
                    if (o->tag() == v.text) {
                        found = o;
                        break;
                    }
            }
            // Reached for scene layouts and for template tags that the instance does not have
            // itself. For a scene this is the one under construction, not the runtime's current
            // one.
            if (!found) found = b.scene.find_by_tag(v.text);
            if (!found) return make_error("no object tagged \"" + v.text + "\"");
        }
        return found;
    }

    // Copies a value at any depth and turns paths and tags into object pointers, so a setter never
    // meets an unresolved reference. One inner item that cannot be resolved fails the whole value.
    static Result<FieldValue> convert(Build& b, const LayoutValue& v) {
        FieldValue f;
        switch (v.kind) {
            case LayoutValue::Kind::Null: f.kind = FieldValue::Kind::Null; break;
            case LayoutValue::Kind::Bool:
                f.kind = FieldValue::Kind::Bool;
                f.boolean = v.boolean;
                break;
            case LayoutValue::Kind::Number:
                f.kind = FieldValue::Kind::Number;
                f.number = v.number;
                break;
            case LayoutValue::Kind::String:
                f.kind = FieldValue::Kind::String;
                f.text = v.text;
                break;
            case LayoutValue::Kind::List:
                f.kind = FieldValue::Kind::List;
                for (const auto& item : v.list) {
                    auto c = convert(b, item);
                    if (!c) return c;
                    f.list.push_back(std::move(*c));
                }
                break;
            case LayoutValue::Kind::Map:
                f.kind = FieldValue::Kind::Map;
                for (const auto& [k, item] : v.map) {
                    auto c = convert(b, item);
                    if (!c) return c;
                    f.map.emplace(k, std::move(*c));
                }
                break;
            case LayoutValue::Kind::Path:
            case LayoutValue::Kind::Tag: {
                auto o = resolve(b, v);
                if (!o) return Error{o.error()};
                f.kind = FieldValue::Kind::Reference;
                // Kept beside the pointer for messages; bind_action quotes it when there is no
                // target.
                f.text = v.text;
                f.object = *o;
                break;
            }
        }
        return f;
    }

    // Runs after the objects exist and their flags are set but before on_created, so components
    // find their fields filled in when their first callback comes. The first error ends the build.
    static Status set_fields(Build& b) {
        for (const Build::Made& m : b.made) {
            const ComponentClass* cls = m.component->component_class();
            for (const auto& [name, value] : m.desc->fields) {
                // A named reference: clang 14 does not let a lambda capture a structured binding.
                const std::string& field = name;
                auto where = [&] { return "component " + m.desc->type + ": field \"" + field + "\": "; };
                auto it = cls->fields.find(name);
                if (it == cls->fields.end())
                    return make_error(layout_error(b.layout, *m.desc, m.path, where() + "no such field"));
                auto fv = convert(b, value);
                if (!fv) return make_error(layout_error(b.layout, *m.desc, m.path, where() + fv.error()));
                Status st = ok_status();
                // A throwing setter is reported like one that returns an error, with file, object
                // and field in the message, and does not unwind through the build.
                try {
                    st = it->second(*m.component, *fv, *m.object);
                } catch (const std::exception& e) {
                    st = make_error(std::string("setter failed: ") + e.what());
                }
                if (!st) return make_error(layout_error(b.layout, *m.desc, m.path, where() + st.error()));
            }
        }
        return ok_status();
    }

    // Returns a complete scene that has run no callbacks; the caller makes it current and then
    // calls finish_build. On an error the half-built scene is freed on return and the current
    // scene is not touched.
    static Result<std::unique_ptr<Scene>> build_scene(Runtime& rt, const Layout& l) {
        auto scene = std::make_unique<Scene>(rt, l.name, l.build_index);
        SceneObject& root = scene->root();
        // Children inherit this through create_child, and finish_build clears it.
        root.building_ = true;
        Build b{l, *scene, &root, {}};
        for (const LayoutObject& d : l.objects) {
            auto st = build_object(rt, b, d, root, d.name, false);
            if (!st) return Error{st.error()};
        }
        // Needed because build_object changed active_self_ after create_child had derived the
        // activity from the parent. It comes before the fields so that setters see the right
        // state.
        set_flags(root, true);
        auto st = set_fields(b);
        if (!st) return Error{st.error()};
        return scene;
    }

    // The instance hangs under `parent` from the start, so setters see its real path and scene. On
    // success the caller must still call finish_build, as no callback has run yet.
    static Result<SceneObject*> build_template(Runtime& rt, const Layout& l, SceneObject& parent) {
        if (l.objects.size() != 1) return make_error(l.file + ": a template has one root object");
        const LayoutObject& d = l.objects.front();
        SceneObject& top = parent.create_child(d.name);
        top.building_ = true;
        Build b{l, parent.scene(), &top, {}};
        auto st = build_object(rt, b, d, parent, d.name, true);
        if (st) {
            // Starts from the parent's effective state, so an instance made under an inactive
            // parent is inactive and gets no on_activated for now.
            set_flags(top, parent.active_in_hierarchy_);
            st = set_fields(b);
        }
        if (!st) {
            // Nothing of it ran a callback: it goes at once, as if never made.
            retire_quietly(rt, top);
            auto it = std::find_if(parent.children_.begin(), parent.children_.end(),
                                   [&top](const std::unique_ptr<SceneObject>& c) { return c.get() == &top; });
            // Held apart so that the parent's two child lists are already consistent when the
            // destructors run.
            std::unique_ptr<SceneObject> gone = std::move(*it);
            parent.children_.erase(it);
            std::erase(parent.children_view_, &top);
            gone.reset();
            return Error{st.error()};
        }
        return &top;
    }

    static void free_graveyard(Scene& s) {
        // Freeing runs task frames' destructors, which may destroy more objects.
        while (!s.graveyard_.empty()) {
            // Taken out first, so that objects destroyed by those destructors land in an emptied
            // graveyard_ and not in the vector being cleared. The loop then goes round again for
            // them.
            auto dead = std::move(s.graveyard_);
            s.graveyard_.clear();
            dead.clear();
        }
    }

    // Runs the destruction callbacks at once; only the freeing may wait. `scene` is null
    // afterwards in both cases.
    static void unload(Runtime& rt, std::unique_ptr<Scene>& scene) {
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
    static void sync_tasks(Component& c) {
        if (!c.object_ || c.retired_) return;
        Runtime& rt = c.runtime();
        // This scheduler already ran in the current task step, so its time is up to date.
        if (c.pass_ == rt.impl_->pass) return;
        if (!rt.impl_->in_task_step) {
            c.scheduler_->set_time(rt.time());
            return;
        }
        // Set before run_due, because a resumed task may start another one on the same component
        // and come back here; the test above then stops a nested run.
        c.pass_ = rt.impl_->pass;
        c.scheduler_->run_due(rt.time());
    }
};

// --- registry -------------------------------------------------------------------------------

void ComponentRegistry::put(std::type_index type, std::unique_ptr<ComponentClass> cls) {
    auto it = by_name_.find(cls->name);
    const ComponentClass* kept;
    if (it != by_name_.end()) {
        // Components made from the old table point at it: keep the object, replace its content.
        *it->second = std::move(*cls);
        kept = it->second.get();
    } else {
        kept = cls.get();
        // Copied out because cls is moved away in the same call that needs the name as key.
        std::string name = cls->name;
        by_name_.emplace(std::move(name), std::move(cls));
    }
    // Two types registered under one name share one table, the one with the latest content.
    by_type_[type] = kept;
}

const ComponentClass* ComponentRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second.get();
}

// Finds the class of components made in code, where no layout supplies a name;
// add_component_instance relies on it.
const ComponentClass* ComponentRegistry::find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

// --- fields ---------------------------------------------------------------------------------

namespace detail {

std::string missing_component_text(const SceneObject& object, std::type_index type) {
    const ComponentClass* cls = object.runtime().registry().find(type);
    return "object \"" + object.path() + "\" has no component " + (cls ? cls->name : std::string(type.name()));
}

}  // namespace detail

// --- Component ------------------------------------------------------------------------------

Component::~Component() = default;

// Needs object_, and services() and log() go through it as well, so none of the three works in a
// component's constructor, before attach_component has run.
Runtime& Component::runtime() const { return object_->runtime(); }
Services& Component::services() const { return runtime().services(); }
Log& Component::log() const { return runtime().log(); }

// Made on first use, so components without tasks cost a frame nothing. The sync at the end may
// resume tasks that are due, and these may destroy the component, so callers check retired_
// afterwards.
TaskSet& Component::tasks() {
    if (!tasks_) {
        scheduler_ = std::make_unique<Scheduler>();
        // The set refers to the scheduler, which is why that is made first. Without an object
        // there is no runtime to ask for a log.
        tasks_ = std::make_unique<TaskSet>(*scheduler_, object_ ? log() : null_log());
        // frame() finds the schedulers to run through owners, so this registration is what makes
        // waiting tasks resume.
        if (object_ && !retired_) {
            auto& owners = runtime().impl_->owners;
            owner_slot_ = owners.size();
            owners.push_back(this);
        }
    }
    SceneOps::sync_tasks(*this);
    return *tasks_;
}

void Component::start_task(Task<void> task) {
    // A destroyed component's task is dropped unstarted: it would never resume anyway.
    if (!object_ || retired_) return;
    TaskSet& set = tasks();  // may run this component's due tasks first, which may destroy it
    if (retired_) return;
    set.start(std::move(task));
}

namespace {
// The pointer leads into the class's method table, so it is for immediate use: invoke() copies the
// function and call() runs it at once.
Result<const std::function<void(Component&)>*> method_of(const Component& c, std::string_view method) {
    const ComponentClass* cls = c.component_class();
    if (!cls) return make_error("component " + class_name(c) + " is not registered; it has no methods by name");
    auto it = cls->methods.find(std::string(method));
    if (it == cls->methods.end()) return make_error(cls->name + " has no method \"" + std::string(method) + "\"");
    return &it->second;
}
}  // namespace

// The method is looked up now, so a wrong name fails here and not when the delay has passed. The
// copy taken also means that registering the class again does not change a call already waiting.
Status Component::invoke(std::string_view method, double delay) {
    auto fn = method_of(*this, method);
    if (!fn) return Error{fn.error()};
    return schedule(**fn, std::string(method), delay);
}

Status Component::schedule(std::function<void(Component&)> fn, std::string label, double delay) {
    if (!object_) return make_error("component is not on an object");
    if (retired_) return make_error("component of a destroyed object");
    // A NaN in a key would break the ordering that the invocations map depends on.
    if (std::isnan(delay)) return make_error("delay is not a number");
    Runtime& rt = runtime();
    auto& im = *rt.impl_;
    // Negative delays count as 0: at time 10, a delay of -2 is due at 10 and a delay of 0.5 at
    // 10.5.
    const double due = rt.time() + std::max(0.0, delay);
    im.invocations.emplace(std::make_pair(due, im.next_invocation++),
                           Runtime::Impl::Invocation{this, std::move(fn), std::move(label)});
    // Kept equal to this component's entries in the map: frame() lowers it for each one it takes
    // out, and retire() sets it to 0.
    ++pending_invocations_;
    return ok_status();
}

// Unlike invoke(), this runs the method before returning and lets its exceptions through to the
// caller.
Status Component::call(std::string_view method) {
    auto fn = method_of(*this, method);
    if (!fn) return Error{fn.error()};
    (**fn)(*this);
    return ok_status();
}

// --- SceneObject ----------------------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() {
    // Task frames first, while every component they may point at still exists.
    auto release = [](SceneObject& o, auto& self) -> void {
        // Tasks of the whole subtree are cleared before any component goes. Deleting object by
        // object would let a task in one of them be freed after a component elsewhere that its
        // frame still points at.
        for (auto& c : o.components_)
            if (c->tasks_) c->tasks_->clear();
        for (auto& child : o.children_) self(*child, self);
    };
    release(*this, release);
    while (!children_.empty()) children_.pop_back();
    children_view_.clear();
    while (!components_.empty()) components_.pop_back();
    // Covers objects that are deleted without kill() or retire_quietly() having emptied the
    // handle.
    if (handle_) *handle_ = nullptr;
}

Runtime& SceneObject::runtime() const { return scene_->runtime(); }

bool SceneObject::active_in_hierarchy() const { return active_in_hierarchy_; }

// Changes the object's own wish; callbacks follow only if the effective state changes. Switching a
// child on under an inactive parent just records the flag, and on_activated comes when the parent
// turns active.
void SceneObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    if (destroyed_) return;
    SceneOps::refresh(*this);
}

// children_view_ holds the same objects as children_ in the same order; code that changes one list
// must change the other. An index past the end gives nullptr.
SceneObject* SceneObject::child(std::size_t index) const {
    return index < children_view_.size() ? children_view_[index] : nullptr;
}

// Takes the first child with the right name at each step and does not go back. With two children
// named "A" of which only the second has a "B", the path "A/B" finds nothing.
SceneObject* SceneObject::find_child(std::string_view path) const {
    if (path.empty()) return nullptr;
    const SceneObject* at = this;
    while (true) {
        std::size_t slash = path.find('/');
        // Without a slash, substr takes the whole rest, which is the last step.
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
        // A trailing slash leaves an empty step, which matches only a child whose name is empty.
        path.remove_prefix(slash + 1);
    }
}

// A move that is not possible is logged and leaves the tree as it was; the caller gets no error
// back.
void SceneObject::set_parent(SceneObject& parent) {
    if (destroyed_ || !parent_) {
        runtime().log().warn("set_parent: \"{}\" is {}", name_, destroyed_ ? "destroyed" : "a scene root");
        return;
    }
    // Each object stores its scene and create_child passes that on, so a move to another scene
    // would leave a whole subtree pointing at the old one.
    if (parent.scene_ != scene_ || parent.destroyed_) {
        runtime().log().warn("set_parent: \"{}\" cannot move under \"{}\"", name_, parent.name_);
        return;
    }
    // Starts at the new parent itself, so moving an object under itself is refused too. Without
    // this the subtree would own itself and drop out of the scene.
    for (const SceneObject* p = &parent; p; p = p->parent_)
        if (p == this) {
            runtime().log().warn("set_parent: \"{}\" cannot move under its own descendant", name_);
            return;
        }
    SceneObject* old = parent_;
    auto it = std::find_if(old->children_.begin(), old->children_.end(),
                           [this](const std::unique_ptr<SceneObject>& c) { return c.get() == this; });
    std::unique_ptr<SceneObject> me = std::move(*it);
    old->children_.erase(it);
    std::erase(old->children_view_, this);
    // Goes to the end of the list even if the parent stays the same, so the call can also be used
    // to make an object the last child.
    parent.children_.push_back(std::move(me));
    parent.children_view_.push_back(this);
    parent_ = &parent;
    // The new parent may differ in activity, so callbacks may run here. position_ and scale_ are
    // relative to the parent and are kept, which means the world position can change with the
    // move.
    SceneOps::refresh(*this);
}

// The parent's scale stretches the child's offset: a parent at x 10 with scale 2 and a child at x
// 3 give 10 + 2 * 3 = 16.
Vec3 SceneObject::world_position() const {
    if (!parent_) return position_;
    Vec3 pp = parent_->world_position();
    Vec3 ps = parent_->world_scale();
    return Vec3{pp.x + ps.x * position_.x, pp.y + ps.y * position_.y, pp.z + ps.z * position_.z};
}

Vec3 SceneObject::world_scale() const {
    if (!parent_) return scale_;
    Vec3 ps = parent_->world_scale();
    return Vec3{ps.x * scale_.x, ps.y * scale_.y, ps.z * scale_.z};
}

SceneObject& SceneObject::create_child(std::string name) {
    std::unique_ptr<SceneObject> o(new SceneObject(*scene_, std::move(name)));
    o->parent_ = this;
    // Taking over the parent's state keeps late additions consistent: under a building parent the
    // callbacks wait for the build, and under a destroyed one the child is born destroyed, so its
    // components are retired when added.
    o->building_ = building_;
    o->destroyed_ = destroyed_;
    o->active_in_hierarchy_ = active_in_hierarchy_ && !destroyed_;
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
    // Out of the tree before the callbacks run, so they no longer find it by tag, name or path.
    // Its memory stays until the graveyard is freed, so the code that called destroy() can finish.
    SceneOps::detach_to_graveyard(*this);
    SceneOps::kill(*this);
}

void SceneObject::destroy_children() {
    if (children_.empty()) return;
    std::vector<SceneObject*> gone = children_view_;
    // All children leave before the first callback runs, so a child that a callback adds to this
    // object goes into an emptied list and is kept.
    for (auto& c : children_) {
        c->parent_ = nullptr;
        scene_->graveyard_.push_back(std::move(c));
    }
    children_.clear();
    children_view_.clear();
    for (SceneObject* c : gone)
        if (!c->destroyed_) SceneOps::kill(*c);
}

Component& SceneObject::add_component_instance(std::unique_ptr<Component> component, const ComponentClass* cls) {
    if (!component) throw std::invalid_argument("add_component_instance: no component");
    // May still find nothing. The component then works, but has no methods by name and appears in
    // the log under its type name.
    if (!cls) cls = runtime().registry().find(std::type_index(typeid(*component)));
    Component& ref = *component;
    components_.push_back(std::move(component));
    attach_component(ref, cls);
    // The component is attached so that the returned reference is usable, but it is retired at
    // once and gets no callbacks.
    if (destroyed_) {
        SceneOps::retire(runtime(), ref);
        return ref;
    }
    if (building_) return ref;  // the build runs its callbacks
    Runtime& rt = runtime();
    ref.created_ = true;
    guarded(rt.log(), &ref, "on_created", [&ref] { ref.on_created(); });
    // All of this is tested after on_created because that callback may have destroyed the object,
    // switched it off, or toggled it so that refresh() already sent on_activated.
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

ObjectHandle SceneObject::handle() const {
    // One cell per object, made on first request and shared by all its handles. For an object
    // already destroyed it starts out null.
    if (!handle_) handle_ = std::make_shared<SceneObject*>(destroyed_ ? nullptr : const_cast<SceneObject*>(this));
    ObjectHandle h;
    h.ref_ = handle_;
    return h;
}

// The root's name is left out: for root, "Menu" and "Title" the result is "Menu/Title", the form
// find_child takes when called on the root. The root itself gives "".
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
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // Tested before each component, because an earlier one may have destroyed the object or
        // switched it off in answer to the same tap.
        if (destroyed_ || !active_in_hierarchy_) return;
        Component* c = components_[i].get();
        if (c->retired_ || !c->active_notified_) continue;
        guarded(rt.log(), c, "on_tapped", [c] { c->on_tapped(); });
    }
}

// Follows the rules of a tap: components that were not told they are active are left out, and the
// walk ends once this object is off or destroyed.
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
    // The root carries the scene's name, though path() leaves it out.
    root_.reset(new SceneObject(*this, name_));
}

Scene::~Scene() {
    // Normally unloaded (with callbacks) before; either way no task or invocation survives.
    SceneOps::retire_quietly(*runtime_, *root_);
    // Needed before freeing: the runtime's owners and invocations hold plain component pointers
    // and outlive the scene.
    for (auto& o : graveyard_) SceneOps::retire_quietly(*runtime_, *o);
    graveyard_.clear();
    root_.reset();
}

// Searches the root and the live tree, inactive objects included. Destroyed objects have already
// left it for the graveyard.
SceneObject* Scene::find_by_tag(std::string_view tag) const {
    return const_cast<SceneObject*>(find_in(*root_, tag_is, tag));
}

SceneObject* Scene::find_by_name(std::string_view name) const {
    return const_cast<SceneObject*>(find_in(*root_, name_is, name));
}

std::vector<SceneObject*> Scene::find_all_by_tag(std::string_view tag) const {
    std::vector<SceneObject*> out;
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
    for (SceneObject* o : list)
        if (!o->destroyed()) fn(*o);
}

// --- Runtime --------------------------------------------------------------------------------

Runtime::Runtime(Clock& clock, Services services)
    : impl_(std::make_unique<Impl>()), clock_(&clock), services_(std::move(services)) {
    // Lets log() be used without a null test everywhere.
    if (!services_.log) services_.log = &null_log();
    last_time_ = clock_->now();
    scheduler_.run_due(last_time_);  // scene time starts at the clock's time
}

Runtime::~Runtime() {
    // Spelled out because unloading runs callbacks and ~Scene uses the runtime's lists, so both
    // must finish while impl_ still exists.
    impl_->pending = nullptr;
    SceneOps::unload(*this, scene_);
    impl_->replaced.clear();
    scene_.reset();
}

void Runtime::set_layouts(std::shared_ptr<const LayoutLibrary> layouts) { layouts_ = std::move(layouts); }

namespace {
Error no_layouts() { return make_error("no layouts are set"); }
}  // namespace

// The first scene is built at once and its errors are returned. With a scene running, the request
// waits for the end of a frame and success only means that the name exists; a later build failure
// shows in scene_error(). A second request replaces the first.
Status Runtime::load_scene(std::string_view name) {
    if (!layouts_) return no_layouts();
    const Layout* l = layouts_->find_scene(name);
    if (!l) return make_error("no scene named \"" + std::string(name) + "\"");
    if (!scene_) {
        auto built = SceneOps::build_scene(*this, *l);
        if (!built) return Error{built.error()};
        scene_ = std::move(*built);
        // scene_ is set first, so callbacks already see the new scene as the current one and a
        // load_scene() from them is queued.
        SceneOps::finish_build(*this, scene_->root());
        return ok_status();
    }
    impl_->pending = l;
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

// Switches immediately, even inside a frame, and drops a scene request still waiting. During a
// frame unload() keeps the old scene's memory until the end.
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
    // A callback may destroy the new object here. The pointer is returned all the same, so code
    // that keeps it for longer holds a handle() instead.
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
// No id is returned: a probe stays for as long as the runtime.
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
    // If the clock goes from 12.0 back to 11.5, the frame runs at 12.0 with a delta of 0.
    delta_ = now - last_time_;
    last_time_ = now;
    ++frames_;

    // 1. I/O
    im.pollers.run(log(), "poller");

    // 2. tasks, then delayed invocations
    ++im.pass;
    // From here sync_tasks may run schedulers itself, and the new pass number tells it and the
    // loop below which ones have had their turn.
    im.in_task_step = true;
    scheduler_.run_due(now);
    // The size is read on each turn because a resumed task may use tasks() on another component
    // and so append it to owners.
    for (std::size_t i = 0; i < im.owners.size(); ++i) {
        Component* c = im.owners[i];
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
            // The map is sorted by due time, so the first entry that lies ahead ends the search.
            if (key.first > now) break;
            if (key.second < watermark) im.due.push_back(key);
        }
        // The keys were gathered beforehand because these calls may add invocations to the map or
        // erase some through retire(); each key is looked up again for that reason.
        for (const auto& key : im.due) {
            auto it = im.invocations.find(key);
            if (it == im.invocations.end()) continue;  // its component went meanwhile
            // Moved out and erased before the call, so a method that destroys its own component
            // does not destroy the function it is running in.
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
        auto walk = [&list](SceneObject& o, auto& self) -> void {
            // Nothing below an inactive object can be active, so the whole subtree is left out.
            if (!o.active_in_hierarchy() || o.building_) return;
            list.push_back(&o);
            for (SceneObject* c : o.children()) self(*c, self);
        };
        walk(scene_->root(), walk);
        // A component activated during this pass sets the flag again, for the next frame.
        if (std::exchange(im.first_frames_pending, false)) {
            // A separate pass, so that all first frames of this step come before its first
            // on_update. A component gets both in the same frame.
            for (SceneObject* o : list) {
                for (std::size_t i = 0; i < o->components_.size(); ++i) {
                    if (o->destroyed_ || !o->active_in_hierarchy_) break;
                    Component* c = o->components_[i].get();
                    if (c->first_frame_done_ || !c->active_notified_ || c->retired_) continue;
                    c->first_frame_done_ = true;
                    guarded(log(), c, "on_first_frame", [c] { c->on_first_frame(); });
                }
            }
        }
        for (SceneObject* o : list) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                if (o->destroyed_ || !o->active_in_hierarchy_) break;
                Component* c = o->components_[i].get();
                // A component activated during this step has had no first frame yet, so its
                // updates begin in the next frame together with it.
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
        // Closes the gaps that retire() left and keeps owner_slot_ in step: [A, null, B] becomes
        // [A, B] and B's slot changes from 2 to 1.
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
        // Held in a local so that the layout lives through the build, while the request is cleared
        // first; a callback of either scene can then ask for another scene without it being
        // overwritten here.
        auto library = std::move(im.pending_library);
        im.pending = nullptr;
        // Built before the old scene is unloaded, so a layout with an error leaves the running
        // scene in place.
        auto built = SceneOps::build_scene(*this, *l);
        if (!built) {
            im.scene_error = built.error();
            log().error("scene \"{}\" not loaded: {}", l->name, built.error());
        } else {
            im.scene_error.clear();
            SceneOps::unload(*this, scene_);
            // in_frame is still set, so unload() has put the old scene on this list. No task or
            // callback of it is running at this point, so it goes before the new scene's callbacks
            // start.
            im.replaced.clear();
            scene_ = std::move(*built);
            SceneOps::finish_build(*this, scene_->root());
        }
    }
    im.in_frame = false;
}

// Tells whether nothing is due up to time() + horizon. At time 5 with a horizon of 2 the limit is
// 7: a timer at 6.5 makes this false, one at 7.5 does not.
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
    // The first key is the earliest, so looking at one entry is enough.
    if (!im.invocations.empty() && im.invocations.begin()->first.first <= limit) return false;
    for (const auto& probe : im.probes)
        if (!probe()) return false;
    return true;
}

// --- layout checks --------------------------------------------------------------------------

namespace {

// Actions have no kind of their own in a layout; a map counts as one when it has all three keys,
// and any other map is plain data.
bool is_action(const LayoutValue& v) {
    return v.kind == LayoutValue::Kind::Map && v.map.count("target") && v.map.count("component") &&
           v.map.count("method");
}

// Checks what the registry alone can answer. Whether the target exists is not looked at, because
// that needs a built tree.
Status check_value(const ComponentRegistry& reg, const LayoutValue& v) {
    if (is_action(v)) {
        const LayoutValue& comp = v.map.at("component");
        const LayoutValue& method = v.map.at("method");
        if (comp.kind != LayoutValue::Kind::String || method.kind != LayoutValue::Kind::String)
            return make_error("action: component and method are texts");
        const ComponentClass* cls = reg.find(comp.text);
        if (!cls) return make_error("action: unknown component \"" + comp.text + "\"");
        if (!cls->methods.count(method.text))
            return make_error("action: " + comp.text + " has no method \"" + method.text + "\"");
    }
    // Looks at any depth, so actions inside lists or nested maps are checked too. Both containers
    // are walked whatever the kind of the value.
    for (const auto& item : v.list) {
        auto st = check_value(reg, item);
        if (!st) return st;
    }
    for (const auto& [k, item] : v.map) {
        auto st = check_value(reg, item);
        if (!st) return st;
    }
    return ok_status();
}

// Makes the same tests on components and field names as build_object and set_fields, but creates
// nothing. References are not resolved and setters are not run, so a layout that passes can still
// fail on those when it is built.
Status check_object(const ComponentRegistry& reg, const Layout& l, const LayoutObject& o, const std::string& path) {
    for (const LayoutComponent& c : o.components) {
        const ComponentClass* cls = reg.find(c.type);
        if (!cls) return make_error(layout_error(l, c, path, "unknown component \"" + c.type + "\""));
        if (!cls->create)
            return make_error(layout_error(l, c, path, "component \"" + c.type + "\" cannot be made from a layout"));
        for (const auto& [name, value] : c.fields) {
            if (!cls->fields.count(name))
                return make_error(layout_error(l, c, path, "component " + c.type + ": field \"" + name + "\": no such field"));
            auto st = check_value(reg, value);
            if (!st)
                return make_error(layout_error(l, c, path, "component " + c.type + ": field \"" + name + "\": " + st.error()));
        }
    }
    for (const LayoutObject& child : o.children) {
        auto st = check_object(reg, l, child, path.empty() ? child.name : path + "/" + child.name);
        if (!st) return st;
    }
    return ok_status();
}

}  // namespace

Status Runtime::check_layouts() const {
    if (!layouts_) return no_layouts();
    // Ends at the first error, scenes before templates.
    for (const auto* list : {&layouts_->scenes(), &layouts_->templates()})
        for (const auto& l : *list)
            for (const LayoutObject& o : l->objects) {
                auto st = check_object(registry_, *l, o, o.name);
                if (!st) return st;
            }
    return ok_status();
}

// --- actions --------------------------------------------------------------------------------

Result<std::function<void()>> bind_action(const FieldValue& action) {
    if (action.kind != FieldValue::Kind::Map) return make_error("an action is {target, component, method}");
    // Gives nullptr both for a missing key and for a value that is not a text, so one test below
    // covers both.
    auto text_of = [&](const char* key) -> const std::string* {
        auto it = action.map.find(key);
        return it != action.map.end() && it->second.kind == FieldValue::Kind::String ? &it->second.text : nullptr;
    };
    auto target = action.map.find("target");
    if (target == action.map.end() || target->second.kind != FieldValue::Kind::Reference)
        return make_error("action: target is not a reference");
    SceneObject* object = target->second.object;
    if (!object) return make_error("action: target \"" + target->second.text + "\" not found");
    const std::string* comp = text_of("component");
    const std::string* method = text_of("method");
    if (!comp || !method) return make_error("action: component and method are texts");
    Runtime* rt = &object->runtime();
    const ComponentClass* cls = rt->registry().find(*comp);
    if (!cls) return make_error("action: unknown component \"" + *comp + "\"");
    if (!cls->methods.count(*method)) return make_error("action: " + *comp + " has no method \"" + *method + "\"");
    // Captures a handle and not the object, because the action may be called long after the object
    // is gone; the path is stored for the warning in that case.
    return std::function<void()>([rt, cls, h = object->handle(), path = object->path(), comp = *comp,
                                  method = *method]() {
        SceneObject* o = h.get();
        if (!o) {
            rt->log().warn("action {}.{}: \"{}\" is destroyed", comp, method, path);
            return;
        }
        for (const auto& c : o->components()) {
            // Compares class tables, so the first component registered as exactly this class is
            // taken.
            if (c->component_class() != cls) continue;
            // Looked up on each call, since registering the class again replaces the content of
            // its table and a stored function pointer would dangle.
            auto fn = cls->methods.find(method);
            if (fn == cls->methods.end()) break;
            Component* target_component = c.get();
            guarded(rt->log(), target_component, method.c_str(), [&] { fn->second(*target_component); });
            // Leaving right after the call matters: the method may add components, which would
            // invalidate the loop over them.
            return;
        }
        // Binding checks that the class has the method, not that the object has such a component,
        // so a component added after binding still works and a missing one shows up here.
        rt->log().warn("action {}.{}: \"{}\" has no {}", comp, method, path, comp);
    });
}

// Null means no actions, a single map counts as a list of one, and a list keeps its order. One bad
// item fails the whole value, so a partly bound list is never returned.
Result<std::vector<std::function<void()>>> bind_actions(const FieldValue& actions) {
    std::vector<std::function<void()>> out;
    if (actions.kind == FieldValue::Kind::Null) return out;
    if (actions.kind == FieldValue::Kind::Map) {
        auto one = bind_action(actions);
        if (!one) return Error{one.error()};
        out.push_back(std::move(*one));
        return out;
    }
    if (actions.kind != FieldValue::Kind::List) return make_error("expected a list of actions");
    for (const FieldValue& item : actions.list) {
        auto one = bind_action(item);
        if (!one) return Error{one.error()};
        out.push_back(std::move(*one));
    }
    return out;
}

}  // namespace platform
