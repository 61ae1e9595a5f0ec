// One frame of a busy scene: 2,000 objects with a component each, 500 running position
// tweens and 200 waiting tasks (half of them resumed every frame, half on long timers).
// Target: at most 1 ms per frame on one core.
//
// BM_FrameWithTweens uses the widget toolkit's tweens; BM_FrameWithHooks moves the same 500
// objects from plain late-update hooks, which measures the runtime without the toolkit.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/scene/scene.h"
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

}  // namespace

BENCHMARK_MAIN();
