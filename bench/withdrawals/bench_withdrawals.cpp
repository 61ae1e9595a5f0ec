// The withdrawals list from 500 withdrawals, on the headless menu scene with a scripted server:
//
//   BM_ListFrom500Withdrawals  from the tap on the side menu's button to the list laid out
//                              with 500 cells, each with its texts, badge and picture placed
//                              (the 50 pictures already in the picture cache)
//                                                                    (target: at most 33 ms)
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
#include "withdrawals/withdrawals.h"

namespace {

using platform::SceneObject;
using platform::http::FakeAnswer;

// What the run measured, for the table at its end.
std::vector<double> g_ms;
double g_floor_ms = 0;

std::string withdrawals_json(int count, int pictures) {
    const std::string skins = bench::skins_json(count, pictures);
    // One withdrawal around each skin of the list.
    std::string out = "[";
    std::size_t at = 1;
    for (int i = 0; i < count; ++i) {
        const std::size_t end = skins.find("},{", at) == std::string::npos ? skins.size() - 1 : skins.find("},{", at) + 1;
        if (i) out += ",";
        out += R"({"ID":"w)" + std::to_string(i) + R"(","CreationDate":"2026-12-24 18:05:09","LastChangeDate":"","Status":)" +
               std::to_string(i % 5) + R"(,"Skin":)" + skins.substr(at, end - at) + "}";
        at = end + 1;
    }
    return out + "]";
}

bool ListFilled(SceneObject* list, std::size_t count) {
    if (!list || list->child_count() != count) return false;
    for (SceneObject* cell : list->children()) {
        SceneObject* container = cell->find_child("Container");
        if (!container || !container->find_child("Texture")) return false;
    }
    return true;
}

void BM_ListFrom500Withdrawals(benchmark::State& state) {
    constexpr int kCount = 500, kPictures = 50;
    bench::ScriptedMenu menu(bench::bench_user());
    if (!menu.ok) {
        state.SkipWithError("the menu scene did not start");
        return;
    }
    const std::string answer = withdrawals_json(kCount, kPictures);
    menu.http->script("/user.php", "getWithdrawals", FakeAnswer::ok(answer));
    auto picture = std::make_shared<platform::Texture>();
    picture->width = 92;
    picture->height = 69;
    picture->rgba.assign(std::size_t(92) * 69 * 4, 0xFF);
    for (int i = 0; i < kPictures; ++i)
        shell::Main::allPreloadedTextures.push_back(
            {"http://127.0.0.1:1/img/" + std::to_string(i) + "/92fx69fdpx2x", picture});

    auto& h = *menu.harness;
    SceneObject* list = h.find_path("Sections/Withdrawals/View/Grid");
    double floor_ms = 0;
    for (auto _ : state) {
        auto f0 = bench::Clock::now();
        auto decoded = platform::json::decode_lenient<std::vector<withdrawals::Withdrawals::Withdrawal>>(answer);
        benchmark::DoNotOptimize(decoded);
        floor_ms += bench::ms_since(f0);
        if (!decoded || decoded->size() != std::size_t(kCount)) {
            state.SkipWithError("the answer does not decode");
            return;
        }

        auto t0 = bench::Clock::now();
        (void)h.tap("SideMenu/Grid/WithdrawalsButton");
        int frames = 0;
        while (!ListFilled(list, kCount) && frames++ < 10) h.frames(1);
        const double ms = bench::ms_since(t0);
        state.SetIterationTime(ms / 1000.0);
        g_ms.push_back(ms);
        if (!ListFilled(list, kCount)) {
            state.SkipWithError("the list never filled");
            return;
        }
        (void)h.tap("SideMenu/Grid/HomeButton");
        h.run_until_idle(10);
    }
    state.counters["floor_decode_ms"] = floor_ms / double(state.iterations());
    g_floor_ms = floor_ms / double(state.iterations());
    state.SetLabel("target: at most 33 ms");
}
BENCHMARK(BM_ListFrom500Withdrawals)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    if (g_ms.empty()) return 0;
    std::sort(g_ms.begin(), g_ms.end());
    skins::bench::report({"withdrawals list: tap on the menu button to 500 cells laid out with pictures (median)", g_ms[g_ms.size() / 2], g_floor_ms, "ms",
                          skins::bench::Bound::Ours, true, 33});
    return 0;
}
