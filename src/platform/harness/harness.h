#pragma once
// The headless test harness: a runtime on a manual clock with a memory log, scenes loaded
// from the real layout files, frames run on demand, taps by path, tag or name.
//
//   platform::testing::Harness h;                 // layouts from <source>/layout
//   platform::ui::install(h.runtime());           // widgets, when the test needs them
//   h.registry().add<ErrorsHandler>("ErrorsHandler").method(...);
//   ASSERT_TRUE(h.load_scene("Categories").ok());
//   h.advance(3.0);                               // 3 s of scene time, in 1/60 s frames
//   ASSERT_TRUE(h.tap("buttons/sellButton").ok());
//   h.frames(2);
//   EXPECT_EQ(h.component<ui::Label>("balance")->text(), "$ 12.50");
//   EXPECT_TRUE(h.logged("answer"));
//
// Names given to find/tap: a text with "/" is a child path from the scene root; any
// other text is a tag, and when no object has that tag, a name (first match in hierarchy
// order, active or not). find_path / find_tag / find_name pick one rule.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/layout/layout.h"
#include "platform/scene/scene.h"

namespace platform::testing {

class Harness {
public:
    static constexpr double kFrame = 1.0 / 60;

    // Layouts from `layout_dir`; empty: $SKINS_SOURCE_DIR/layout, else the build's source.
    explicit Harness(std::string layout_dir = {});
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;
    ~Harness();

    ManualClock& clock() { return clock_; }
    Runtime& runtime() { return *runtime_; }
    ComponentRegistry& registry() { return runtime_->registry(); }
    // Tests put their fakes here (the HTTP client, the preferences) before loading a scene.
    Services& services() { return runtime_->services(); }
    Log& log() { return log_; }
    const std::vector<std::string>& log_lines() const { return sink_->lines; }
    bool logged(std::string_view text) const { return sink_->contains(text); }
    const std::string& layout_dir() const { return layout_dir_; }

    // Reads the layout folder; load_scene does it on first use. Errors name file and object.
    Status load_layouts();
    // Checks every layout against the registered classes (Runtime::check_layouts).
    Status check_layouts();

    // Loads a scene and, when another one is current, runs the one frame that switches to
    // it. A build error comes back (the old scene stays).
    Status load_scene(std::string_view name);
    Status load_scene(int build_index);
    // The current scene; throws when none is loaded.
    Scene& scene() const;

    // n frames of `step` seconds each.
    void frames(int n = 1, double step = kFrame);
    // Frames of `step` until `seconds` of scene time have passed (the last one shorter).
    void advance(double seconds, double step = kFrame);
    // Frames until the runtime is idle with nothing due within `horizon` (Runtime::idle), or
    // until `max_seconds` passed; true if it became idle.
    bool run_until_idle(double max_seconds = 30, double horizon = 1.0, double step = kFrame);

    SceneObject* find(std::string_view who) const;
    SceneObject* find_path(std::string_view path) const;
    SceneObject* find_tag(std::string_view tag) const;
    SceneObject* find_name(std::string_view name) const;
    // As find, but throws (failing the test with the name) when nothing matches.
    SceneObject& get(std::string_view who) const;

    // The first C on the object `who` names; nullptr when the object or the component is missing.
    template <class C>
    C* component(std::string_view who) const {
        SceneObject* o = find(who);
        return o ? o->get_component<C>() : nullptr;
    }

    // A tap on the object: every component's on_tapped (a Button runs its actions), unless the
    // object is busy with the action its last tap started (ui::tap_object). Errors when
    // nothing matches or the object is not active in the hierarchy (no player could).
    Status tap(std::string_view who);
    Status tap(SceneObject& object);

    // The layout contracts (LayoutNeed) of every component in `top`'s subtree that the scene
    // does not meet, one text each: the component, its object's path, what is missing.
    std::vector<std::string> unmet_needs(SceneObject& top) const;

private:
    std::string layout_dir_;
    ManualClock clock_;
    Log log_;
    std::shared_ptr<MemorySink> sink_ = std::make_shared<MemorySink>();
    std::shared_ptr<LayoutLibrary> layouts_;
    std::unique_ptr<Runtime> runtime_;
    Status switch_to(const std::string& name);
};

}  // namespace platform::testing
