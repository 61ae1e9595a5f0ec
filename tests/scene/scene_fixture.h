/*
 * Drives a scene runtime step by step and collects what its components report. A test derives from
 * Fixture, adds layouts as text, loads a scene, moves time with frame() and compares the events
 * that take() hands over. Rec reaches the fixture's event list through the global g_events, so
 * only one Fixture can record at a time. Clicker is not registered by Fixture; tests that need it
 * call register_clicker.
 */
#pragma once
// Shared by the scene runtime tests: a runtime on a manual clock with a memory log, layouts
// from inline JSON, and a component that records its callbacks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/layout/layout.h"
#include "platform/scene/scene.h"

namespace scene_test {

using namespace platform;

// Null outside the life of a Fixture; Rec then drops its events.
inline std::vector<std::string>* g_events = nullptr;

// Writes "<id>.<callback>" for every callback it gets.
class Rec : public Component {
public:
    std::string id;
    void on_created() override { put("created"); }
    void on_activated() override { put("activated"); }
    void on_first_frame() override { put("first"); }
    void on_update() override { put("update"); }
    void on_deactivated() override { put("deactivated"); }
    void on_destroyed() override { put("destroyed"); }
    void on_tapped() override { put("tapped"); }
    void on_trigger_entered(SceneObject& other) override { put("entered " + other.name()); }
    void Ping() { put("Ping"); }
    void put(const std::string& what) {
        if (g_events) g_events->push_back(id + "." + what);
    }
};

// A button-like component: its layout actions ("onClick") run on a tap.
class Clicker : public Component {
public:
    std::vector<std::function<void()>> actions;
    void on_tapped() override {
        for (auto& a : actions) a();
    }
};

inline void register_clicker(ComponentRegistry& registry) {
    registry.add<Clicker>("Clicker").field("onClick", [](Clicker& c, const FieldValue& v) -> Status {
        // Bound into a local first, so a failure leaves the component's actions unchanged.
        auto bound = bind_actions(v);
        if (!bound) return Error{bound.error()};
        c.actions = std::move(*bound);
        return ok_status();
    });
}

struct Fixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    Log log;
    std::unique_ptr<Runtime> rt;
    std::shared_ptr<LayoutLibrary> layouts = std::make_shared<LayoutLibrary>();
    std::vector<std::string> events;

    Fixture() {
        log.add_sink(sink);
        log.set_level(LogLevel::Debug);
        Services services;
        services.log = &log;
        rt = std::make_unique<Runtime>(clock, std::move(services));
        rt->registry().add<Rec>("Rec").field("id", &Rec::id).method("Ping", &Rec::Ping);
        rt->set_layouts(layouts);
        g_events = &events;
    }
    ~Fixture() override {
        // The runtime goes first: members die in reverse order, so events would otherwise be gone
        // before a Rec reports its last callbacks.
        rt.reset();
        g_events = nullptr;
    }

    // A failed ASSERT returns only from this helper; the calling test goes on.
    void add_layout(const std::string& file, const std::string& json) {
        auto st = layouts->add_text(file, json);
        ASSERT_TRUE(st.ok()) << st.error();
    }
    void frame(double dt = 1.0 / 60) {
        clock.advance(dt);
        rt->frame();
    }
    Scene& scene() { return *rt->scene(); }
    SceneObject& at(const std::string& path) {
        SceneObject* o = scene().root().find_child(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Leaves the list empty, so each call returns only the events since the last one.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

}  // namespace scene_test
