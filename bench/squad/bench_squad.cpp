// The skin picker from a 500-skin answer, on the headless menu scene with a scripted server:
//
//   BM_PickerFrom500Skins  from the tap on an empty slot to the picker's grid laid out with
//                          500 cells, each with its texts and its picture placed (the 50
//                          pictures already in the picture cache)   (target: at most 33 ms)
//
// The floor beside it, measured in the same run, is decoding the same answer alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"

#include "platform/json/json.h"
#include "platform/ui/ui.h"
#include "scripted_menu.h"
#include "shell/main_screen.h"
#include "squad/soldier.h"

namespace {

using platform::SceneObject;
using platform::http::FakeAnswer;

// What the run measured, for the table at its end.
std::vector<double> g_ms;
double g_floor_ms = 0;

bool PickerFilled(SceneObject* picker, std::size_t count) {
    if (!picker || picker->child_count() != count) return false;
    for (SceneObject* cell : picker->children()) {
        SceneObject* container = cell->find_child("Container");
        if (!container || !container->find_child("Texture")) return false;
    }
    return true;
}

void BM_PickerFrom500Skins(benchmark::State& state) {
    constexpr int kSkins = 500, kPictures = 50;
    bench::ScriptedMenu menu(bench::bench_user());
    if (!menu.ok) {
        state.SkipWithError("the menu scene did not start");
        return;
    }
    const std::string answer = bench::skins_json(kSkins, kPictures);
    menu.http->script("/squad.php", "getSquad",
                      FakeAnswer::ok(R"({"Soldiers":[{"ID":"1","Image":"","Power":0}],"CurrentBuffer":"0","BufferMax":"10"})"));
    menu.http->script("/squad.php", "getSoldier", FakeAnswer::ok(R"({"ID":"1","ImageFull":"","Power":0})"));
    menu.http->script("/squad.php", "getFilteredInventory", FakeAnswer::ok(answer));
    auto picture = std::make_shared<platform::Texture>();
    picture->width = 92;
    picture->height = 69;
    picture->rgba.assign(std::size_t(92) * 69 * 4, 0xFF);
    for (int i = 0; i < kPictures; ++i)
        shell::Main::allPreloadedTextures.push_back(
            {"http://127.0.0.1:1/img/" + std::to_string(i) + "/92fx69fdpx2x", picture});

    auto& h = *menu.harness;
    (void)h.tap("SideMenu/Grid/SquadButton");
    h.run_until_idle(10);
    squad::Soldier::GetSoldier("1");
    h.run_until_idle(10);
    SceneObject* picker = h.find_tag("filtered_inventory");

    double floor_ms = 0;
    for (auto _ : state) {
        auto f0 = bench::Clock::now();
        auto decoded = platform::json::decode_lenient<std::vector<shell::Inventory::InventoryItemSkin>>(answer);
        benchmark::DoNotOptimize(decoded);
        floor_ms += bench::ms_since(f0);

        auto t0 = bench::Clock::now();
        (void)h.tap("Sections/Squad/Equipment/Slots/Rifle");
        int frames = 0;
        while (!PickerFilled(picker, kSkins) && frames++ < 10) h.frames(1);
        const double ms = bench::ms_since(t0);
        state.SetIterationTime(ms / 1000.0);
        g_ms.push_back(ms);
        if (!PickerFilled(picker, kSkins)) {
            state.SkipWithError("the picker never filled");
            return;
        }
        h.frames(1);
        (void)h.tap("Sections/Squad/Picker/BackButton");
        h.run_until_idle(10);
    }
    state.counters["floor_decode_ms"] = floor_ms / double(state.iterations());
    g_floor_ms = floor_ms / double(state.iterations());
    state.SetLabel("target: at most 33 ms");
}
BENCHMARK(BM_PickerFrom500Skins)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    if (g_ms.empty()) return 0;
    std::sort(g_ms.begin(), g_ms.end());
    skins::bench::report({"skin picker: tap on an empty slot to 500 cells laid out with pictures (median)", g_ms[g_ms.size() / 2], g_floor_ms, "ms",
                          skins::bench::Bound::Ours, true, 33});
    return 0;
}
