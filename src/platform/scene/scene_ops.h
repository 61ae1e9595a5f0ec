#pragma once
// The scene library's own parts, shared by its sources and by nothing else (scene.h does not
// include this): the runtime's private state, the guarded call of a callback, and SceneOps,
// the operations on the object tree that need the private members of the objects, the
// components and the runtime.
//
// Where the operations are: the lifecycle's delivery (activation, creation passes,
// destruction, unloading, the component's scheduler) in scene_ops.cpp; building from layouts
// in build.cpp.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/layout/layout.h"
#include "platform/scene/scene.h"

namespace platform {

inline constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

inline std::string class_name(const Component& c) {
    if (const ComponentClass* cls = c.component_class()) return cls->name;
    return typeid(c).name();
}

// Runs one callback; an exception ends only that call and is logged with what was running.
template <class F>
void guarded(Log& log, const Component* c, const char* what, F&& f) noexcept {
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
    std::size_t add(std::function<Sig> fn) {
        entries_.push_back(std::make_unique<Entry>(Entry{next_, std::move(fn), false}));
        return next_++;
    }
    void remove(std::size_t id) {
        for (auto& e : entries_)
            if (e->id == id) e->removed = true;
        dirty_ = true;
        if (walking_ == 0) sweep();
    }
    template <class... A>
    void run(Log& log, const char* what, A... args) {
        ++walking_;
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
    std::vector<std::unique_ptr<Entry>> entries_;
    std::size_t next_ = 1;
    int walking_ = 0;
    bool dirty_ = false;
    void sweep() {
        std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->removed; });
        dirty_ = false;
    }
};

// Every object of the subtree, parents before children (pre) or children before parents (post).
void collect_pre(SceneObject& o, std::vector<SceneObject*>& out);
void collect_post(SceneObject& o, std::vector<SceneObject*>& out);

// Names the file the component was written in (an included one, or the layout's own).
std::string layout_error(const Layout& l, const LayoutComponent& c, const std::string& path, const std::string& text);
// The same for one of its fields: the file that gave the field (an instance's "set", or the
// component's own file).
std::string layout_field_error(const Layout& l, const LayoutComponent& c, const std::string& field, const std::string& path,
                               const std::string& text);

inline Error no_layouts() { return make_error("no layouts are set"); }

struct Runtime::Impl {
    HookList<void()> pollers;
    HookList<void(double)> late;
    HookList<void()> triggers;
    std::vector<std::function<bool()>> probes;

    struct Invocation {
        Component* component;
        std::function<void(Component&)> fn;
        std::string method;
    };
    std::map<std::pair<double, std::uint64_t>, Invocation> invocations;
    std::uint64_t next_invocation = 1;
    std::vector<std::pair<double, std::uint64_t>> due;  // reused every frame

    // Components that own tasks, each with its own scheduler; null slots are swept at the
    // end of the frame.
    std::vector<Component*> owners;
    std::uint64_t pass = 1;
    bool in_task_step = false;  // step 2 of a frame: schedulers are being run

    bool in_frame = false;
    // Set whenever a component is told it is active: only then can a first frame be due, so
    // frames without it skip the walk that delivers them.
    bool first_frames_pending = true;
    std::vector<SceneObject*> update_list;  // reused every frame

    // The scene requested for the end of the frame.
    const Layout* pending = nullptr;
    std::shared_ptr<const LayoutLibrary> pending_library;

    // Scenes replaced inside a frame, freed at its end.
    std::vector<std::unique_ptr<Scene>> replaced;
    std::string scene_error;
};

// Operations on the object tree that need the runtime's private parts; kept out of the
// header so that the header stays the contract.
struct SceneOps {
    static Runtime::Impl& impl(Runtime& rt) { return *rt.impl_; }

    // --- the lifecycle (scene_ops.cpp) ---------------------------------------------------------

    static void set_flags(SceneObject& o, bool parent_active);
    static void deliver_activation(Runtime& rt, const std::vector<SceneObject*>& pre);
    static void deliver_deactivation(Runtime& rt, const std::vector<SceneObject*>& post);
    static void refresh(SceneObject& o);
    static void retire(Runtime& rt, Component& c);
    static void retire_quietly(Runtime& rt, SceneObject& o);
    static void kill(SceneObject& top);
    static void detach_to_graveyard(SceneObject& o);
    static void create_pass(Runtime& rt, SceneObject& top);
    static void finish_build(Runtime& rt, SceneObject& top);
    static void free_graveyard(Scene& s);
    static void unload(Runtime& rt, std::unique_ptr<Scene>& scene);
    static void sync_tasks(Component& c);

    // --- building from layouts (build.cpp) -----------------------------------------------------

    struct Build;
    static Status build_object(Runtime& rt, Build& b, const LayoutObject& d, SceneObject& parent, bool is_top);
    static Result<SceneObject*> resolve(Build& b, const LayoutValue& v);
    static Result<FieldValue> convert(Build& b, const LayoutValue& v);
    static Status set_fields(Build& b);
    static Result<std::unique_ptr<Scene>> build_scene(Runtime& rt, const Layout& l);
    static Result<SceneObject*> build_template(Runtime& rt, const Layout& l, SceneObject& parent);
};

}  // namespace platform
