// The inventory from a big answer, on the headless menu scene with a scripted server:
//
//   BM_InventoryTapToLaidOut/N   from the tap on the side menu's button to N cells laid out,
//                                each with its texts and picture placed (the pictures already in
//                                the picture cache), for 1,000, 10,000 and 20,000 skins: more
//                                than the 10,000 items a list once could hold
//                                                     (target at 10,000: at most 2x the floor)
//
// The floor beside it, measured in the same run, is decoding the same answer alone (the
// scripted server costs nothing). Peak memory after the largest list is reported too, and (as a
// counter) what taking the previous visit's cells down costs before the new ones are made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "inventory/inventory.h"
#include "platform/json/json.h"
#include "scripted_menu.h"
#include "shell/main_screen.h"

namespace {

using platform::SceneObject;
using platform::http::FakeAnswer;

struct Figure {
    std::vector<double> ms;
    double floor_ms = 0;
};
std::map<int, Figure> g_figures;

bool GridFilled(SceneObject* grid, std::size_t count) {
    if (!grid || grid->child_count() != count) return false;
    SceneObject* last = grid->children().back();
    return last->find_child("Container") && last->find_child("Container")->find_child("Texture");
}

void BM_InventoryTapToLaidOut(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    constexpr int kPictures = 50;
    bench::ScriptedMenu menu(bench::bench_user());
    if (!menu.ok) {
        state.SkipWithError("the menu scene did not start");
        return;
    }
    const std::string answer = bench::skins_json(count, kPictures);
    menu.http->script("/inventory.php", FakeAnswer::ok(answer));
    bench::cache_pictures(kPictures);
    auto& h = *menu.harness;
    SceneObject* grid = h.find_path("Sections/Inventory/View/Grid");
    Figure& f = g_figures[count];
    double floor_ms = 0, destroy_ms = 0;
    for (auto _ : state) {
        auto f0 = bench::Clock::now();
        auto decoded = platform::json::decode_lenient<std::vector<shell::Inventory::InventoryItemSkin>>(answer);
        benchmark::DoNotOptimize(decoded);
        floor_ms += bench::ms_since(f0);
        if (!decoded || decoded->size() != std::size_t(count)) {
            state.SkipWithError("the answer does not decode");
            return;
        }
        // The cells of the last visit stay until the answer comes: start from an empty grid
        // (what taking the old cells down costs is a figure of its own).
        auto d0 = bench::Clock::now();
        grid->destroy_children();
        h.frames(1);
        destroy_ms += bench::ms_since(d0);
        auto t0 = bench::Clock::now();
        (void)h.tap("SideMenu/Grid/InventoryButton");
        int frames = 0;
        while (!GridFilled(grid, std::size_t(count)) && frames++ < 600) h.frames(1);
        const double ms = bench::ms_since(t0);
        state.SetIterationTime(ms / 1000.0);
        f.ms.push_back(ms);
        if (!GridFilled(grid, std::size_t(count))) {
            state.SkipWithError("the grid never filled");
            return;
        }
        (void)h.tap("SideMenu/Grid/HomeButton");
        h.run_until_idle(30);
    }
    f.floor_ms = floor_ms / double(state.iterations());
    state.counters["floor_decode_ms"] = f.floor_ms;
    state.counters["old_cells_down_ms"] = destroy_ms / double(state.iterations());
    state.counters["peak_MiB"] = skins::bench::own_peak_mib();
}
BENCHMARK(BM_InventoryTapToLaidOut)->Arg(1000)->Arg(10000)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    for (auto& [count, f] : g_figures) {
        if (f.ms.empty()) continue;
        std::sort(f.ms.begin(), f.ms.end());
        skins::bench::report({"inventory: tap to " + std::to_string(count) + " cells laid out (median)", f.ms[f.ms.size() / 2],
                              f.floor_ms, "ms", skins::bench::Bound::Ratio, true, 2.0});
    }
    skins::bench::report({"inventory: peak memory after 20,000 skins shown", skins::bench::own_peak_mib(), 0, "MiB",
                          skins::bench::Bound::Ours, true, 512});
    return 0;
}
