/*
 * Gives UI tests a complete runtime whose time moves only when the test says so. The constructor
 * sets up the log, the runtime, the toolkit and the scene in that order; after that make, make_at
 * and sprite add content, and step or run_for drives frames, advancing the clock before each one.
 */
#pragma once
// A runtime with the toolkit installed, an empty scene and a manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace platform::ui::testing {

class UiTest : public ::testing::Test {
protected:
    UiTest() {
        sink = std::make_shared<MemorySink>();
        log.add_sink(sink);
        Services services;
        services.log = &log;
        runtime = std::make_unique<Runtime>(clock, services);
        install(*runtime);
        scene = &runtime->load_empty_scene("test");
    }

    // Frames of dt seconds each.
    void step(double dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            clock.advance(dt);
            runtime->frame();
        }
    }
    // Frames of dt until `seconds` of scene time have passed.
    void run_for(double seconds, double dt = 1.0 / 60) {
        // Rounds to the nearest frame count, so a quotient just below 15 still gives 15 frames,
        // not 14.
        int frames = int(seconds / dt + 0.5);
        step(dt, frames);
    }

    SceneObject& make(const std::string& name, SceneObject* parent = nullptr) {
        return (parent ? *parent : scene->root()).create_child(name);
    }
    SceneObject& make_at(const std::string& name, Vec3 at, SceneObject* parent = nullptr) {
        SceneObject& o = make(name, parent);
        o.set_local_position(at);
        return o;
    }
    Sprite& sprite(SceneObject& o, float w, float h) {
        auto& s = o.add_component<Sprite>();
        s.set_size(w, h);
        return s;
    }

    // Members are destroyed in reverse order, so the clock and log outlive the runtime that uses
    // them.
    ManualClock clock;
    Log log;
    std::shared_ptr<MemorySink> sink;
    std::unique_ptr<Runtime> runtime;
    Scene* scene = nullptr;
};

}  // namespace platform::ui::testing
