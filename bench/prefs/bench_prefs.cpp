// A durable preference write (committed and synced before it returns), one key and two keys in
// one transaction. Target: p95 of a single write at most 2 ms.
//
// The file goes next to this executable unless SKINS_BENCH_DIR names a folder: a figure taken on
// a memory file system says nothing about a disk, so the file system is printed with it.

#include <benchmark/benchmark.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/prefs/prefs.h"

namespace fs = std::filesystem;

namespace {

fs::path bench_folder() {
    const char* chosen = std::getenv("SKINS_BENCH_DIR");
    fs::path base = chosen && *chosen ? fs::path(chosen) : fs::canonical("/proc/self/exe").parent_path();
    std::string pattern = (base / "prefs-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

const char* file_system_name(const fs::path& p) {
    struct statfs st {};
    if (statfs(p.c_str(), &st) != 0) return "unknown";
    switch (static_cast<unsigned long>(st.f_type)) {
        case 0xEF53: return "ext4";
        case 0x01021994: return "tmpfs (memory: syncs cost nothing)";
        case 0x794C7630: return "overlayfs";
        case 0x9123683E: return "btrfs";
        case 0x58465342: return "xfs";
        default: return "other";
    }
}

struct Percentiles {
    double p50 = 0, p95 = 0, p99 = 0, max = 0;
};

Percentiles percentiles(std::vector<double> ms) {
    Percentiles p;
    if (ms.empty()) return p;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    p.p50 = at(0.50);
    p.p95 = at(0.95);
    p.p99 = at(0.99);
    p.max = ms.back();
    return p;
}

std::map<std::string, Percentiles> results;
fs::path folder;

template <class Write>
void timed_writes(benchmark::State& state, const char* name, Write write) {
    fs::path file = folder / (std::string(name) + ".sqlite");
    auto prefs = platform::prefs::SqlitePreferences::Open(file.string(), platform::null_log());
    if (!prefs) {
        state.SkipWithError(prefs.error().c_str());
        return;
    }
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        platform::Status done = write(**prefs, i++);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!done) state.SkipWithError(done.error().c_str());
    }
    Percentiles p = percentiles(ms);
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
    state.counters["p99_ms"] = p.p99;
    state.counters["max_ms"] = p.max;
    results[name] = p;
}

void BM_DurableSetInt(benchmark::State& state) {
    timed_writes(state, "SetInt", [](platform::prefs::Preferences& p, int i) { return p.SetInt("highscore", i); });
}

void BM_DurableSetManyTwoKeys(benchmark::State& state) {
    timed_writes(state, "SetMany", [](platform::prefs::Preferences& p, int i) {
        return p.SetMany({{"userUID", "uid-" + std::to_string(i)}, {"userCode", "code-" + std::to_string(i)}});
    });
}

BENCHMARK(BM_DurableSetInt)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_DurableSetManyTwoKeys)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    folder = bench_folder();
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make a folder for the benchmark files\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nfiles in %s, file system: %s\n", folder.c_str(), file_system_name(folder));
    for (const auto& [name, p] : results)
        std::printf("%-8s p50 %.3f ms  p95 %.3f ms  p99 %.3f ms  max %.3f ms%s\n", name.c_str(), p.p50, p.p95, p.p99, p.max,
                    name == "SetInt" ? "   (target: p95 at most 2 ms)" : "");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
