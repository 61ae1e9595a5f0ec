#include "platform/harness/harness.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/ui/input.h"

namespace platform::testing {

namespace {
std::string default_layout_dir() {
    // A variable that is set but empty counts as unset, so the path never collapses to a bare
    // "/layout".
    if (const char* s = std::getenv("SKINS_SOURCE_DIR"); s && *s) return std::string(s) + "/layout";
    return std::string(SKINS_HARNESS_SOURCE_DIR) + "/layout";
}
// "platform::ui::Label" for a class no registry names.
std::string type_name(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. The returned
    // std::string is built before the buffer is released; when demangling fails the mangled name
    // is used instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

// Builds the text from the outside in: where the search starts, then the child path below it, then
// the component type. A Child need with where "panel" and path "title" reads: a child "panel" with
// a child "title", followed by "carrying" and the type when one is given.
std::string describe(const LayoutNeed& need, const ComponentRegistry& registry) {
    std::string at;
    switch (need.find) {
        case LayoutNeed::Find::Tag: at = "an object tagged \"" + need.where + "\""; break;
        case LayoutNeed::Find::Name: at = "an object named \"" + need.where + "\""; break;
        case LayoutNeed::Find::Child: at = "a child \"" + need.where + "\""; break;
        case LayoutNeed::Find::Self: at = "its own object"; break;
    }
    if (!need.path.empty()) at += " with a child \"" + need.path + "\"";
    if (need.type) {
        const ComponentClass* cls = registry.find(std::type_index(*need.type));
        at += " carrying " + (cls ? cls->name : type_name(*need.type));
    }
    return at;
}
}  // namespace

Harness::Harness(std::string layout_dir) : layout_dir_(layout_dir.empty() ? default_layout_dir() : std::move(layout_dir)) {
    log_.set_level(LogLevel::Debug);
    log_.add_sink(sink_);
    // SKINS_HARNESS_LOG=1 echoes the log while a test is being debugged.
    if (const char* echo = std::getenv("SKINS_HARNESS_LOG"); echo && *echo == '1')
        log_.add_sink(std::make_shared<StderrSink>());
    // The runtime gets a plain pointer to log_, so log_ has to outlive it.
    Services services;
    services.log = &log_;
    runtime_ = std::make_unique<Runtime>(clock_, std::move(services));
}

// The runtime goes first, while the clock and the log it was given still exist.
Harness::~Harness() { runtime_.reset(); }

Status Harness::load_layouts() {
    auto lib = LayoutLibrary::load_directory(layout_dir_);
    // On failure the earlier layouts stay in place. If there were none, layouts_ is still null and
    // the next scene load tries the folder again.
    if (!lib) return Error{lib.error()};
    layouts_ = *lib;
    runtime_->set_layouts(layouts_);
    return ok_status();
}

Status Harness::check_layouts() {
    if (!layouts_) {
        auto st = load_layouts();
        if (!st) return st;
    }
    return runtime_->check_layouts();
}

Status Harness::switch_to(const std::string& name) {
    // A pending scene is swapped in by a frame, so one is run here before the result is judged by
    // the current scene's name.
    if (runtime_->scene_pending()) frames(1);
    if (!runtime_->scene() || runtime_->scene()->name() != name) {
        const std::string& why = runtime_->scene_error();
        return make_error(why.empty() ? "scene \"" + name + "\" did not load" : why);
    }
    return ok_status();
}

Status Harness::load_scene(std::string_view name) {
    if (!layouts_) {
        auto st = load_layouts();
        if (!st) return st;
    }
    auto st = runtime_->load_scene(name);
    if (!st) return st;
    return switch_to(std::string(name));
}

Status Harness::load_scene(int build_index) {
    if (!layouts_) {
        auto st = load_layouts();
        if (!st) return st;
    }
    const Layout* l = layouts_->find_scene(build_index);
    if (!l) return make_error("no scene with build index " + std::to_string(build_index));
    // Going through the name overload gives both forms the same switching frame and error
    // reporting.
    return load_scene(l->name);
}

Scene& Harness::scene() const {
    if (!runtime_->scene()) throw std::logic_error("no scene is loaded");
    return *runtime_->scene();
}

void Harness::frames(int n, double step) {
    for (int i = 0; i < n; ++i) {
        clock_.advance(step);
        runtime_->frame();
    }
}

void Harness::advance(double seconds, double step) {
    // Lands exactly on the target time, so "3 s later" is reached without float drift.
    const double target = clock_.now() + seconds;
    // With a step of 0.25, advancing 0.6 s runs three frames, at 0.25, 0.5 and 0.6. Zero or
    // negative seconds run none; step must be above zero or the target is never reached.
    while (clock_.now() < target) {
        clock_.set(std::min(clock_.now() + step, target));
        runtime_->frame();
    }
}

bool Harness::run_until_idle(double max_seconds, double horizon, double step) {
    const double limit = clock_.now() + max_seconds;
    // Idleness is tested before the limit, so an already idle runtime runs no frame and work that
    // ends on the last allowed frame still counts. The clock may pass the limit by less than one
    // step.
    while (!runtime_->idle(horizon)) {
        if (clock_.now() >= limit) return false;
        frames(1, step);
    }
    return true;
}

SceneObject* Harness::find_path(std::string_view path) const {
    Scene* s = runtime_->scene();
    return s ? s->root().find_child(path) : nullptr;
}

SceneObject* Harness::find_tag(std::string_view tag) const {
    Scene* s = runtime_->scene();
    return s ? s->find_by_tag(tag) : nullptr;
}

SceneObject* Harness::find_name(std::string_view name) const {
    Scene* s = runtime_->scene();
    return s ? s->find_by_name(name) : nullptr;
}

SceneObject* Harness::find(std::string_view who) const {
    if (who.find('/') != std::string_view::npos) return find_path(who);
    // A tag hides an equal name: an object merely named like another object's tag has to be
    // fetched with find_name.
    if (SceneObject* o = find_tag(who)) return o;
    return find_name(who);
}

SceneObject& Harness::get(std::string_view who) const {
    SceneObject* o = find(who);
    if (!o) throw std::runtime_error("no object \"" + std::string(who) + "\" in the scene");
    return *o;
}

Status Harness::tap(std::string_view who) {
    SceneObject* o = find(who);
    if (!o) return make_error("tap: no object \"" + std::string(who) + "\"");
    return tap(*o);
}

Status Harness::tap(SceneObject& object) {
    if (object.destroyed()) return make_error("tap: \"" + object.name() + "\" is destroyed");
    if (!object.active_in_hierarchy()) return make_error("tap: \"" + object.path() + "\" is not active");
    // Through the toolkit's delivery, so a control busy with the action its last tap started
    // ignores the tap as it would a finger's.
    ui::tap_object(object);
    return ok_status();
}

std::vector<std::string> Harness::unmet_needs(SceneObject& top) const {
    std::vector<std::string> unmet;
    Scene& scene = top.scene();
    // Tag and Name needs search the whole scene, even when top is a small subtree; Child and Self
    // start at the component's own object. Only the object the lookup returns is tested, and a
    // need without a has test is met by mere existence.
    auto met = [&](SceneObject& self, const LayoutNeed& need) {
        SceneObject* found = nullptr;
        switch (need.find) {
            case LayoutNeed::Find::Tag: found = scene.find_by_tag(need.where); break;
            case LayoutNeed::Find::Name: found = scene.find_by_name(need.where); break;
            case LayoutNeed::Find::Child: found = self.find_child(need.where); break;
            case LayoutNeed::Find::Self: found = &self; break;
        }
        if (found && !need.path.empty()) found = found->find_child(need.path);
        return found && (!need.has || need.has(*found));
    };
    // A lambda cannot name itself, so it receives itself as a parameter to recurse. An object's
    // own components are reported before those of its children.
    auto walk = [&](SceneObject& o, auto& self) -> void {
        for (const auto& c : o.components()) {
            const ComponentClass* cls = c->component_class();
            // Components without a registered class carry no needs to check.
            if (!cls) continue;
            for (const LayoutNeed& need : cls->needs)
                if (!met(o, need))
                    unmet.push_back(cls->name + " on \"" + o.path() + "\" in " + scene.name() + ": needs " +
                                    describe(need, runtime_->registry()));
        }
        for (SceneObject* child : o.children()) self(*child, self);
    };
    walk(top, walk);
    return unmet;
}

}  // namespace platform::testing
