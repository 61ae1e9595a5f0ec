// One frame of a busy scene: 2,000 objects with a component each, 500 running position
// tweens and 200 waiting tasks (half of them resumed every frame, half on long timers).
// Target: at most 1 ms per frame on one core.
//
// BM_FrameWithTweens uses the widget toolkit's tweens; BM_FrameWithHooks moves the same 500
// objects from plain late-update hooks, which measures the runtime without the toolkit.
// BM_BareLoop is the floor: the same updates, moves and task resumptions as plain C++ (virtual
// calls on 2,000 objects, 500 linear moves, 100 coroutines resumed, 100 timers checked), with
// no scene. Each benchmark checks afterwards that all the work it counted was done, so a change
// that skipped some would fail instead of looking fast.
//
// The menu scene: BM_MenuLayoutsRead reads the layout folder (its included section and modal
// files too); BM_MenuSceneSwitch builds the menu scene with the whole game installed and
// unloads the previous one, beside BM_OneObjectSceneSwitch, the same switch of a scene of
// one object (the floor).

#include <benchmark/benchmark.h>

#include <chrono>
#include <coroutine>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "game/install.h"
#include "platform/layout/layout.h"
#include "platform/scene/scene.h"
#include "platform/ui/tween.h"
#include "platform/ui/ui.h"
#include "shell/platform_access.h"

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
    bool every_frame = false;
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
            w.every_frame = i % 2 == 1;
            w.start_task(w.every_frame ? w.EveryFrame() : w.Sleep());
        }
    }

    void frame() {
        clock.advance(1.0 / 60);
        runtime->frame();
    }

    // Every update and wake so far: {updates, every-frame wakes, long-timer wakes}.
    struct Counts {
        long updates = 0, frame_wakes = 0, timer_wakes = 0;
    };
    Counts counts() const {
        Counts c;
        for (SceneObject* o : objects) {
            if (auto* t = o->get_component<Ticker>()) c.updates += t->updates;
            if (auto* w = o->get_component<Waiter>()) (w->every_frame ? c.frame_wakes : c.timer_wakes) += w->wakes;
        }
        return c;
    }
};

std::map<std::string, double> g_ms;  // milliseconds per frame, by benchmark

// Fails the benchmark unless the timed frames did every update and wake they should have.
void check_work(benchmark::State& state, const World::Counts& before, const World::Counts& after) {
    long frames = static_cast<long>(state.iterations());
    if (after.updates - before.updates != frames * kObjects) state.SkipWithError("updates were skipped");
    if (after.frame_wakes - before.frame_wakes != frames * (kTasks / 2)) state.SkipWithError("task wakes were skipped");
    if (after.timer_wakes != before.timer_wakes) state.SkipWithError("a long timer woke early");
}

void note_time(benchmark::State& state, const char* name, double seconds) {
    if (state.iterations() > 0) g_ms[name] = seconds * 1e3 / static_cast<double>(state.iterations());
}

SceneObject& mover(World& w, int i) { return *w.objects[static_cast<std::size_t>(i) * 4 + 1]; }

void BM_FrameWithTweens(benchmark::State& state) {
    World w;
    for (int i = 0; i < kMoving; ++i) ui::tween_position(mover(w, i), {1000, 500, 0}, 1e6);
    w.frame();
    std::vector<Vec3> before;
    for (int i = 0; i < kMoving; ++i) before.push_back(mover(w, i).local_position());
    auto counts = w.counts();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) w.frame();
    note_time(state, "tweens", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    check_work(state, counts, w.counts());
    for (int i = 0; i < kMoving; ++i)
        if (mover(w, i).local_position() == before[static_cast<std::size_t>(i)]) state.SkipWithError("a tween did not run");
    if (!ui::animating(*w.runtime)) state.SkipWithError("the tweens did not run");
    state.SetLabel("per frame; target <= 1 ms");
}
BENCHMARK(BM_FrameWithTweens)->Unit(benchmark::kMillisecond);

void BM_FrameWithHooks(benchmark::State& state) {
    World w;
    long moves = 0;
    for (int i = 0; i < kMoving; ++i) {
        SceneObject* o = &mover(w, i);
        w.runtime->add_late_update([o, &moves](double dt) {
            Vec3 p = o->local_position();
            o->set_local_position({p.x + static_cast<float>(dt), p.y, p.z});
            ++moves;
        });
    }
    w.frame();
    auto counts = w.counts();
    long moves_before = moves;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) w.frame();
    note_time(state, "hooks", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    check_work(state, counts, w.counts());
    if (moves - moves_before != static_cast<long>(state.iterations()) * kMoving) state.SkipWithError("moves were skipped");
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
// The floor: the same work as plain C++.
struct Updatable {
    virtual ~Updatable() = default;
    virtual void update() = 0;
};
struct Counter final : Updatable {
    long updates = 0;
    void update() override { ++updates; }
};

struct BareTask {
    struct promise_type {
        BareTask get_return_object() { return BareTask{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }  // runs to its first wait
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

BareTask every_frame(long* wakes) {
    for (;;) {
        co_await std::suspend_always{};
        ++*wakes;
    }
}

struct Move {
    SceneObject* object;
    Vec3 from, to;
    double elapsed, duration;
};

void BM_BareLoop(benchmark::State& state) {
    World w;  // the same objects to move; nothing of the runtime runs
    std::vector<std::unique_ptr<Updatable>> updatables;
    std::vector<Counter*> counters;
    for (int i = 0; i < kObjects; ++i) {
        auto c = std::make_unique<Counter>();
        counters.push_back(c.get());
        updatables.push_back(std::move(c));
    }
    std::vector<Move> moves;
    for (int i = 0; i < kMoving; ++i) moves.push_back({&mover(w, i), mover(w, i).local_position(), {1000, 500, 0}, 0, 1e6});
    long wakes = 0;
    std::vector<BareTask> tasks;
    for (int i = 0; i < kTasks / 2; ++i) tasks.push_back(every_frame(&wakes));
    std::vector<double> timers(kTasks / 2, 1e6);
    long timer_wakes = 0;
    double now = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const double dt = 1.0 / 60;
        now += dt;
        for (auto& u : updatables) u->update();
        for (Move& m : moves) {
            m.elapsed += dt;
            double t = std::min(1.0, m.elapsed / m.duration);
            m.object->set_local_position({static_cast<float>(m.from.x + (m.to.x - m.from.x) * t),
                                          static_cast<float>(m.from.y + (m.to.y - m.from.y) * t), 0});
        }
        for (BareTask& t : tasks) t.handle.resume();
        for (double due : timers) timer_wakes += due <= now;
        benchmark::ClobberMemory();
    }
    note_time(state, "floor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    long updates = 0;
    for (Counter* c : counters) updates += c->updates;
    long frames = static_cast<long>(state.iterations());
    if (updates != frames * kObjects || wakes != frames * (kTasks / 2) || timer_wakes != 0)
        state.SkipWithError("the bare loop skipped work");
    for (BareTask& t : tasks) t.handle.destroy();
    state.SetLabel("floor: the same updates as plain C++");
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    if (g_ms.count("floor")) {
        for (auto [name, figure] : {std::pair<const char*, const char*>{"tweens", "engine frame (tweens)"}, {"hooks", "engine frame (hooks)"}}) {
            if (g_ms.count(name)) skins::bench::report({figure, g_ms[name], g_ms["floor"], "ms", skins::bench::Bound::Ratio, true, 6});
        }
    }
    return 0;
}
