// Decoding a 1,000-skin inventory answer in both styles, against parsing the same text with the
// parser alone (into its document tree, and through its event interface with nothing stored).
// Target: each decode takes at most the document parse (the floor), and it checks its records
// against the text on a sample: a decode that dropped fields would fail instead of looking fast.
//
// The hostile answer: 16 MiB of empty records ("[{},{},...]", 5.6 million of them) is refused
// by the decoded-memory bound. Figures: the refusal's time beside the floor of reading the
// whole text with nothing stored, and the heap it takes at its peak beside the bound. Target:
// the refusal takes under a tenth of the floor, and its peak heap stays under the bound.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_main.h"
#include "bench_table.h"
#include "platform/json/json.h"

// Heap in use and its peak, counted by the global allocation functions of this program.
namespace heap {
std::atomic<std::size_t> in_use{0}, peak{0};
void note(std::size_t n) {
    std::size_t now = in_use += n;
    for (std::size_t p = peak; now > p && !peak.compare_exchange_weak(p, now);) {}
}
}  // namespace heap

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    heap::note(malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heap::in_use -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

enum class CategoryEnum { Normal = 0, Souvenir = 1, StatTrak = 2 };

struct Skin {
    std::optional<std::string> ID, Image, Name_en, Name_ru, Price, Quality, Rarity, Type, IsKnife;
    CategoryEnum Category() const { return category_; }
    void SetCategory(CategoryEnum c) { category_ = c; }
    CategoryEnum category_ = CategoryEnum::Normal;
};

}  // namespace

template <>
struct platform::json::DescribeEnum<CategoryEnum> {
    static constexpr EnumMember<CategoryEnum> members[] = {
        {CategoryEnum::Normal, "Normal"}, {CategoryEnum::Souvenir, "Souvenir"}, {CategoryEnum::StatTrak, "StatTrak"}};
};

template <>
struct platform::json::Describe<Skin> {
    static constexpr auto fields = std::make_tuple(
        field("ID", &Skin::ID), field("Image", &Skin::Image), field("Name_en", &Skin::Name_en),
        field("Name_ru", &Skin::Name_ru), field("Price", &Skin::Price), field("Quality", &Skin::Quality),
        field("Rarity", &Skin::Rarity), field("Type", &Skin::Type), field("IsKnife", &Skin::IsKnife),
        property("Category", &Skin::Category, &Skin::SetCategory));
};

namespace {

// What the inventory endpoint sends for a player with 1,000 skins.
const std::string& inventory_answer() {
    static const std::string text = [] {
        const char* rarities[] = {"Consumer", "Industrial", "Mil-Spec", "Restricted", "Classified", "Covert"};
        const char* qualities[] = {"Factory New", "Minimal Wear", "Field-Tested", "Well-Worn", "Battle-Scarred"};
        std::string out = "[";
        char item[600];
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(item, sizeof item,
                          R"(%s{"ID":"%d","Image":"https://cdn.skins.example/images/skins/%d/228fx171fdpx2x.png",)"
                          R"("Name_en":"Blade | Dusk Pattern %d","Name_ru":"Клинок | Узор сумерек %d","Price":"%d.%02d",)"
                          R"("Quality":"%s","Rarity":"%s","Type":"Rifle","IsKnife":"%d","Category":%d})",
                          i ? "," : "", 100000 + i, 100000 + i, i, i, (i * 37) % 900, i % 100, qualities[i % 5],
                          rarities[i % 6], i % 17 == 0, i % 3);
            out += item;
        }
        return out + "]";
    }();
    return text;
}

struct NoOp : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_ParseDocument(benchmark::State& state) {
    const std::string& text = inventory_answer();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseEventsOnly(benchmark::State& state) {
    const std::string& text = inventory_answer();
    for (auto _ : state) {
        NoOp sax;
        benchmark::DoNotOptimize(nlohmann::json::sax_parse(text, &sax));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Every 97th record against the text, read by the parser alone. The strict style leaves
// properties (Category) at their default, as it is specified to.
bool same_as_text(const std::vector<Skin>& skins, bool with_properties) {
    auto doc = nlohmann::json::parse(inventory_answer());
    if (skins.size() != doc.size()) return false;
    for (std::size_t i = 0; i < skins.size(); i += 97) {
        const Skin& s = skins[i];
        const auto& d = doc[i];
        const std::pair<const std::optional<std::string>*, const char*> fields[] = {
            {&s.ID, "ID"}, {&s.Image, "Image"}, {&s.Name_en, "Name_en"}, {&s.Name_ru, "Name_ru"}, {&s.Price, "Price"},
            {&s.Quality, "Quality"}, {&s.Rarity, "Rarity"}, {&s.Type, "Type"}, {&s.IsKnife, "IsKnife"}};
        for (const auto& [value, name] : fields)
            if (!value->has_value() || **value != d[name].get<std::string>()) return false;
        int category = with_properties ? d["Category"].get<int>() : 0;
        if (static_cast<int>(s.Category()) != category) return false;
    }
    return true;
}

template <class Decode>
void decode(benchmark::State& state, bool with_properties, Decode run) {
    const std::string& text = inventory_answer();
    for (auto _ : state) {
        auto skins = run(text);
        if (!skins || skins->size() != 1000) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(skins);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    auto skins = run(text);
    if (!skins || !same_as_text(*skins, with_properties)) state.SkipWithError("the decoded records differ from the text");
}

void BM_DecodeLenient(benchmark::State& state) {
    decode(state, true, [](const std::string& text) { return platform::json::decode_lenient<std::vector<Skin>>(text); });
}

void BM_DecodeStrict(benchmark::State& state) {
    decode(state, false, [](const std::string& text) { return platform::json::JsonArrayHelper::FromJson<Skin>(text); });
}

// "[{},{},...]", 16 MiB of it: refused by the decoded-memory bound long before its end.
const std::string& hostile_answer() {
    static const std::string text = [] {
        constexpr std::size_t bytes = 16u * 1024 * 1024;
        std::string out;
        out.reserve(bytes);
        out += '[';
        while (out.size() + 4 < bytes) out += "{},";
        out.back() = ']';
        return out;
    }();
    return text;
}

void BM_HostileHugeListRefused(benchmark::State& state) {
    const std::string& text = hostile_answer();
    const bool strict = state.range(0) == 1;
    // The floor: reading the whole text once with nothing stored.
    auto start = std::chrono::steady_clock::now();
    NoOp sax;
    benchmark::DoNotOptimize(nlohmann::json::sax_parse(text, &sax));
    double floor_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    double refusal_ms = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        heap::peak = heap::in_use.load();
        std::size_t base = heap::in_use;
        auto t0 = std::chrono::steady_clock::now();
        bool refused = strict ? !platform::json::JsonArrayHelper::FromJson<Skin>(text).ok()
                              : !platform::json::decode_lenient<std::vector<Skin>>(text).ok();
        refusal_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, heap::peak - base);
        if (!refused) state.SkipWithError("the hostile answer was decoded");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["refusal_ms"] = refusal_ms / n;
    state.counters["floor_full_read_ms"] = floor_ms;
    state.counters["target_refusal_ms"] = floor_ms / 10;
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["answer_MiB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["bound_MiB"] = static_cast<double>(platform::json::kMaxDecodedBytes) / (1 << 20);
}

BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseEventsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeLenient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeStrict)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostileHugeListRefused)->Arg(0)->Arg(1)->ArgName("strict")->Unit(benchmark::kMillisecond);

// Keeps each run's time to print the ratios beside the target at the end.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // One figure per benchmark: the run itself, or the median when it is repeated.
        for (const Run& r : runs)
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration ? r.repetitions <= 1 : r.aggregate_name == "median"))
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    if (!skins::bench::run_benchmarks(argc, argv, &reporter)) return 1;
    auto& t = reporter.times;
    std::printf("\ninventory answer: %zu bytes, 1000 skins\n", inventory_answer().size());
    if (t.count("BM_ParseDocument")) {
        if (t.count("BM_ParseEventsOnly"))
            std::printf("the parse with nothing stored: %.2fx the document parse\n", t["BM_ParseEventsOnly"] / t["BM_ParseDocument"]);
        for (auto [name, figure] : {std::pair<const char*, const char*>{"BM_DecodeLenient", "decode 1000 skins (lenient)"},
                                    {"BM_DecodeStrict", "decode 1000 skins (strict)"}}) {
            if (t.count(name))
                skins::bench::report({figure, t[name] / 1e3, t["BM_ParseDocument"] / 1e3, "ms", skins::bench::Bound::Ratio, true, 1});
        }
    }
    return 0;
}
