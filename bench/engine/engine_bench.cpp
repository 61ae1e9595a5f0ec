// One frame of a busy scene: 2,000 objects with a component each, 500 running position
// tweens and 200 waiting tasks (half of them resumed every frame, half on long timers).
// Target: at most 1 ms per frame on one core.
//
// BM_FrameWithTweens uses the widget toolkit's tweens; BM_FrameWithHooks moves the same 500
// objects from plain late-update hooks, which measures the runtime without the toolkit.
//
// The menu scene: BM_MenuLayoutsRead reads the layout folder (its included section and modal
// files too); BM_MenuSceneSwitch builds the menu scene with the whole game installed and
// unloads the previous one, beside BM_OneObjectSceneSwitch, the same switch of a scene of
// one object (the floor).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/install.h"
#include "platform/layout/layout.h"
#include "platform/scene/scene.h"
#include "shell/platform_access.h"
#include "platform/ui/tween.h"
#include "platform/ui/ui.h"

using namespace platform;

namespace {

constexpr int kObjects = 2000;
constexpr int kMoving = 500;
constexpr int kTasks = 200;

class Ticker : public Component {
public:
    int updates = 0;
    void on_update() override { ++updates; }
};

class Waiter : public Component {
public:
    int wakes = 0;
    Task<> EveryFrame() {
        for (;;) {
            co_await next_frame();
            ++wakes;
        }
    }
    Task<> Sleep() {
        for (;;) {
            co_await wait_seconds(1e6);
            ++wakes;
        }
    }
};

struct World {
    ManualClock clock;
    std::unique_ptr<Runtime> runtime;
    std::vector<SceneObject*> objects;

    World() {
        Services services;
        services.log = &null_log();
        runtime = std::make_unique<Runtime>(clock, std::move(services));
        Scene& scene = runtime->load_empty_scene("Bench");
        // 40 panels of 49 objects under one root: a shallow tree like a screen's.
        SceneObject& root = scene.root().create_child("UI Root");
        objects.push_back(&root);
        SceneObject* panel = nullptr;
        for (int i = 1; i < kObjects; ++i) {
            if (i % 50 == 1) {
                panel = &root.create_child("panel");
                objects.push_back(panel);
                continue;
            }
            objects.push_back(&panel->create_child("cell"));
        }
        for (SceneObject* o : objects) o->add_component<Ticker>();
        for (int i = 0; i < kTasks; ++i) {
            auto& w = objects[static_cast<std::size_t>(i) * 7 + 3]->add_component<Waiter>();
            w.start_task(i % 2 ? w.EveryFrame() : w.Sleep());
        }
    }

    void frame() {
        clock.advance(1.0 / 60);
        runtime->frame();
    }
};

SceneObject& mover(World& w, int i) { return *w.objects[static_cast<std::size_t>(i) * 4 + 1]; }

void BM_FrameWithTweens(benchmark::State& state) {
    World w;
    for (int i = 0; i < kMoving; ++i) ui::tween_position(mover(w, i), {1000, 500, 0}, 1e6);
    w.frame();
    const Vec3 before = mover(w, 0).local_position();
    for (auto _ : state) w.frame();
    if (!ui::animating(*w.runtime) || mover(w, 0).local_position() == before)
        state.SkipWithError("the tweens did not run");
    state.SetLabel("per frame; target <= 1 ms");
}
BENCHMARK(BM_FrameWithTweens)->Unit(benchmark::kMillisecond);

void BM_FrameWithHooks(benchmark::State& state) {
    World w;
    for (int i = 0; i < kMoving; ++i) {
        SceneObject* o = &mover(w, i);
        w.runtime->add_late_update([o](double dt) {
            Vec3 p = o->local_position();
            o->set_local_position({p.x + static_cast<float>(dt), p.y, p.z});
        });
    }
    w.frame();
    for (auto _ : state) w.frame();
    state.SetLabel("per frame; target <= 1 ms");
}
BENCHMARK(BM_FrameWithHooks)->Unit(benchmark::kMillisecond);

const std::string kLayoutDir = std::string(SKINS_SOURCE_DIR) + "/layout";

void BM_MenuLayoutsRead(benchmark::State& state) {
    for (auto _ : state) {
        auto lib = LayoutLibrary::load_directory(kLayoutDir);
        if (!lib) {
            state.SkipWithError(lib.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(lib);
    }
    state.SetLabel("the whole layout folder");
}
BENCHMARK(BM_MenuLayoutsRead)->Unit(benchmark::kMillisecond);

// Switches to `scene` once per iteration: the build of the new scene, the unload of the
// previous one and the frame that does both.
void SceneSwitch(benchmark::State& state, const char* scene) {
    auto lib = LayoutLibrary::load_directory(kLayoutDir);
    if (!lib || !(*lib)->add_text("Floor.json", R"({"scene": "BenchFloor", "objects": [{"name": "Only"}]})")) {
        state.SkipWithError("the layouts were not read");
        return;
    }
    ManualClock clock;
    Services services;
    services.log = &null_log();
    Runtime runtime(clock, std::move(services));
    game::install(runtime);
    runtime.set_layouts(*lib);
    std::size_t switches = 0;
    for (auto _ : state) {
        const Scene* before = runtime.scene();
        if (!runtime.load_scene(scene)) {
            state.SkipWithError("the scene did not load");
            break;
        }
        clock.advance(1.0 / 60);
        runtime.frame();
        if (runtime.scene() != before) ++switches;
    }
    // Every iteration after the first (which builds at once) must have switched.
    if (switches + 1 < static_cast<std::size_t>(state.iterations())) state.SkipWithError("the scene was not rebuilt");
    shell::Platform::Unbind();
}

void BM_MenuSceneSwitch(benchmark::State& state) {
    SceneSwitch(state, "Categories");
    state.SetLabel("per switch; beside BM_OneObjectSceneSwitch");
}
BENCHMARK(BM_MenuSceneSwitch)->Unit(benchmark::kMicrosecond);

void BM_OneObjectSceneSwitch(benchmark::State& state) {
    SceneSwitch(state, "BenchFloor");
    state.SetLabel("per switch; the floor");
}
BENCHMARK(BM_OneObjectSceneSwitch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
