// The reveal row and the inventory grid, on the headless menu scene with a scripted server:
//
//   BM_RevealRowFrom40Answer      an ordinary opening's answer of 40 entries decoded, stored and
//                                 built into the reveal row until its roll begins (the spring
//                                 move towards the won cell), every picture already in the
//                                 picture cache. The door's 0.35 s slide before the build is game
//                                 time, not work, and is left out.        (target: 16.7 ms)
//   BM_InventoryGridFrom300Answer from the tap on the side menu's button to the laid-out grid of
//                                 300 cells, each with its texts, colours and picture placed
//                                 (50 pictures already in the cache)       (target: 16.7 ms)
//
// The floor beside each, measured in the same run, is decoding the same answer alone.

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "bench_main.h"
#include "bench_table.h"
#include "cases/open_case.h"
#include "cases/preview_case.h"
#include "inventory/inventory.h"
#include "platform/json/json.h"
#include "platform/ui/ui.h"
#include "scripted_menu.h"
#include "shell/main_screen.h"

namespace {

// The rows for the benchmarks' table by figure (a benchmark may run more than once while its
// iterations are found), reported once every benchmark has run.
std::map<std::string, skins::bench::Row> g_rows;
void keep(skins::bench::Row row) {
    std::string figure = row.figure;
    g_rows[figure] = std::move(row);
}

using platform::SceneObject;
using platform::http::FakeAnswer;

std::string open_answer(int entries) {
    const std::string loot = bench::skins_json(entries, entries);
    const std::string won = R"({"ID":"1035","Image":"http://127.0.0.1:1/img/35/92fx69fdpx2x","Name_en":"Dusk",)"
                            R"("Name_ru":"x","Price":"12.5","Quality":"Field-Tested","Rarity":"rare","Type":"Rifle",)"
                            R"("IsKnife":"0"})";
    return R"({"balance":"99990","inventoryCost":"10","exp":"60","rank":{"ID":"1","Image":"","Points":"0",)"
           R"("RangePoints":"100","Title_en":"Recruit","Title_ru":"x"},"loot":)" +
           loot + R"(,"result":)" + won + "}";
}

void BM_RevealRowFrom40Answer(benchmark::State& state) {
    constexpr int kEntries = 40;
    bench::ScriptedMenu menu(bench::bench_user());
    if (!menu.ok) {
        state.SkipWithError("the menu scene did not start");
        return;
    }
    auto& h = *menu.harness;
    menu.http->script("/shop.php", FakeAnswer::ok("[]"));
    menu.http->script("/previewCase.php", FakeAnswer::ok("[]"));
    (void)h.tap("SideMenu/Grid/ShopButton");
    h.frames(2);
    cases::Shop::CaseItem item;
    item.ID = "c1";
    item.Price = "5";
    item.Points = "0";
    item.Available = "1";
    cases::PreviewCase::Preview(item, false, false);
    h.frames(5);
    bench::cache_pictures(kEntries);

    SceneObject* rowObject = h.find_path("Sections/Shop/PreviewPart/RowView/Row");
    auto* row = rowObject ? rowObject->get_component<cases::GenerateCaseOpenRow>() : nullptr;
    auto* spring = h.find_path("Sections/Shop/PreviewPart/RowView")->get_component<platform::ui::SpringMove>();
    if (!row || !spring) {
        state.SkipWithError("no reveal row");
        return;
    }
    const std::string answer = open_answer(kEntries);
    double floor_ms = 0, ours_ms = 0;
    for (auto _ : state) {
        auto f0 = bench::Clock::now();
        auto floor = platform::json::decode_strict<cases::OpenCase::OpenCaseResponse>(answer);
        benchmark::DoNotOptimize(floor);
        floor_ms += bench::ms_since(f0);

        spring->set_enabled(false);
        auto t0 = bench::Clock::now();
        auto decoded = platform::json::decode_strict<cases::OpenCase::OpenCaseResponse>(answer);
        if (!decoded || decoded->loot.size() != std::size_t(kEntries)) {
            state.SkipWithError("the answer does not decode");
            return;
        }
        shell::UserControlller::currentUser.Balance = decoded->balance;
        cases::CommonCaseData::skins = std::move(decoded->loot);
        cases::CommonCaseData::openResult = decoded->result;
        row->start_task(row->FillGridElements());
        const double ms = bench::ms_since(t0);
        ours_ms += ms;
        state.SetIterationTime(ms / 1000.0);
        if (!spring->enabled() || rowObject->child_count() != std::size_t(kEntries)) {
            state.SkipWithError("the roll did not begin");
            return;
        }
        // Let the roll, the centring and the reveal end before the next opening.
        h.advance(8);
        shell::Main::CloseSkinModal();
        h.advance(0.5);
    }
    state.counters["floor_decode_ms"] = floor_ms / double(state.iterations());
    state.SetLabel("target: at most 16.7 ms");
    keep({"reveal row: 40-entry answer to the roll", ours_ms / double(state.iterations()),
                      floor_ms / double(state.iterations()), "ms", skins::bench::Bound::Ours, true, 1000.0 / 60});
}
BENCHMARK(BM_RevealRowFrom40Answer)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

bool GridFilled(SceneObject* grid, std::size_t count) {
    if (!grid || grid->child_count() != count) return false;
    for (SceneObject* cell : grid->children())
        if (!cell->find_child("Container/Texture")) return false;
    return true;
}

void BM_InventoryGridFrom300Answer(benchmark::State& state) {
    constexpr int kCount = 300, kPictures = 50;
    bench::ScriptedMenu menu(bench::bench_user());
    if (!menu.ok) {
        state.SkipWithError("the menu scene did not start");
        return;
    }
    const std::string answer = bench::skins_json(kCount, kPictures);
    menu.http->script("/inventory.php", FakeAnswer::ok(answer));
    bench::cache_pictures(kPictures);
    auto& h = *menu.harness;
    SceneObject* grid = h.find_path("Sections/Inventory/View/Grid");
    double floor_ms = 0, ours_ms = 0;
    for (auto _ : state) {
        auto f0 = bench::Clock::now();
        auto decoded = platform::json::decode_lenient<std::vector<shell::Inventory::InventoryItemSkin>>(answer);
        benchmark::DoNotOptimize(decoded);
        floor_ms += bench::ms_since(f0);
        if (!decoded || decoded->size() != std::size_t(kCount)) {
            state.SkipWithError("the answer does not decode");
            return;
        }

        auto t0 = bench::Clock::now();
        (void)h.tap("SideMenu/Grid/InventoryButton");
        int frames = 0;
        while (!GridFilled(grid, kCount) && frames++ < 10) h.frames(1);
        const double ms = bench::ms_since(t0);
        ours_ms += ms;
        state.SetIterationTime(ms / 1000.0);
        if (!GridFilled(grid, kCount)) {
            state.SkipWithError("the grid never filled");
            return;
        }
        (void)h.tap("SideMenu/Grid/HomeButton");
        h.advance(1);
        // The next showing starts from an empty grid, as the first one did.
        grid->destroy_children();
        h.frames(1);
    }
    state.counters["floor_decode_ms"] = floor_ms / double(state.iterations());
    state.SetLabel("target: at most 16.7 ms");
    keep({"inventory: tap to 300 cells laid out", ours_ms / double(state.iterations()),
                      floor_ms / double(state.iterations()), "ms", skins::bench::Bound::Ours, true, 1000.0 / 60});
}
BENCHMARK(BM_InventoryGridFrom300Answer)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!skins::bench::run_benchmarks(argc, argv)) return 1;
    for (const auto& [figure, row] : g_rows) skins::bench::report(row);
    return 0;
}
