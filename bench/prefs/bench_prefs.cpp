// A durable preference write (committed and synced before it returns), one key and two keys in
// one transaction. Target: p95 of a single write at most 2 ms. The floor: raw SQLite with the
// same settings (write-ahead log, synchronous=FULL, the same table and prepared statements);
// target: our median write at most 1.1x the floor's.
//
// The file goes next to this executable unless SKINS_BENCH_DIR names a folder: a figure taken on
// a memory file system says nothing about a disk, so the file system is printed with it.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_table.h"
#include "platform/prefs/prefs.h"

namespace fs = std::filesystem;

namespace {

// Times single committed writes through the platform's preference store and through hand-written
// SQLite calls, and keeps latency percentiles instead of a mean. main first makes a fresh folder,
// because the benchmarks create their databases in it. Each benchmark then does kWarmWrites
// untimed writes, takes one sample per iteration and leaves its percentiles in results under its
// own name. At the end main prints them, compares the two medians and deletes the folder.
fs::path bench_folder() {
    const char* chosen = std::getenv("SKINS_BENCH_DIR");
    // An empty variable counts as unset. canonical follows the /proc link to the real executable,
    // whose parent folder is then used.
    fs::path base = chosen && *chosen ? fs::path(chosen) : fs::canonical("/proc/self/exe").parent_path();
    std::string pattern = (base / "prefs-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters inside pattern, so pattern holds the real name
    // afterwards. On failure the result is an empty path, which main tests for.
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

const char* file_system_name(const fs::path& p) {
    struct statfs st {};
    if (statfs(p.c_str(), &st) != 0) return "unknown";
    // f_type is a signed type on some platforms; in 32 bits 0x9123683E has its top bit set and
    // would be negative, so the cast is needed for the case to match.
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

// Takes a copy, so sorting leaves the caller's samples in their order; no samples give all zeros.
Percentiles percentiles(std::vector<double> ms) {
    Percentiles p;
    if (ms.empty()) return p;
    std::sort(ms.begin(), ms.end());
    // The index is q times the count, rounded down. With 2000 samples p50 reads index 1000, the
    // upper of the two middle values; the clamp keeps the index inside the vector.
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    p.p50 = at(0.50);
    p.p95 = at(0.95);
    p.p99 = at(0.99);
    p.max = ms.back();
    return p;
}

std::map<std::string, Percentiles> results;
// By default SQLite checkpoints its log at about 1000 pages. An upsert that changes a value logs
// at least one page, so 1500 writes pass that point under the default.
constexpr int kWarmWrites = 1500;
fs::path folder;

// name serves as both the file name and the key in results, where main looks for "SetInt". write
// gets the store and a rising number, and must return the Status of one finished write.
template <class Write>
void timed_writes(benchmark::State& state, const char* name, Write write) {
    fs::path file = folder / (std::string(name) + ".sqlite");
    auto prefs = platform::prefs::SqlitePreferences::Open(file.string(), platform::null_log());
    if (!prefs) {
        state.SkipWithError(prefs.error().c_str());
        return;
    }
    // Untimed writes first, until the write-ahead log has been reset and reused: the first
    // pass through it grows the file, which costs more on a disk than writing over it.
    int i = 0;
    // i carries on into the timed loop, so the first timed write stores 1500 and no write repeats
    // the value before it.
    for (; i < kWarmWrites; ++i) (void)write(**prefs, i);
    std::vector<double> ms;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        platform::Status done = write(**prefs, i++);
        // The clock is read before push_back runs, so growth of the vector stays out of the
        // sample.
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

// The floor: one upsert in its own immediate transaction, straight through SQLite.
void BM_BareSqliteUpsert(benchmark::State& state) {
    fs::path file = folder / "bare.sqlite";
    sqlite3* db = nullptr;
    sqlite3_stmt *begin = nullptr, *upsert = nullptr, *commit = nullptr;
    // The order matters: the table must exist before the upsert is prepared, because SQLite
    // compiles a statement against the current schema. With a write-ahead log, synchronous=FULL
    // syncs the log at each commit, which makes the bare write durable too.
    bool ready = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                 sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID",
                              nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(db,
                                    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
                                    "excluded.value",
                                    -1, &upsert, nullptr) == SQLITE_OK;
    if (!ready) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    // None of the three statements returns rows, so success is SQLITE_DONE. The immediate reset
    // lets a statement run again, and lets upsert take new values, since binding to one that is
    // still running fails.
    auto step = [](sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    };
    auto write = [&](int value) {
        bool done = step(begin);
        // SQLITE_STATIC tells SQLite not to copy the text, which suits a literal that lasts as
        // long as the program.
        sqlite3_bind_text(upsert, 1, "highscore", -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 2, value);
        return done && step(upsert) && step(commit);
    };
    int i = 0;
    for (; i < kWarmWrites; ++i) (void)write(i);
    std::vector<double> ms;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool done = write(i++);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!done) state.SkipWithError(sqlite3_errmsg(db));
    }
    // Statements are finalized first because sqlite3_close refuses to close a connection that
    // still has some.
    for (sqlite3_stmt* s : {begin, upsert, commit}) sqlite3_finalize(s);
    sqlite3_close(db);
    Percentiles p = percentiles(ms);
    state.counters["p50_ms"] = p.p50;
    state.counters["p95_ms"] = p.p95;
    results["bare"] = p;
}

// A fixed count gives each benchmark 2000 samples, so p99 has about 20 slower ones above it. It
// also spares the trial runs that would otherwise search for a count and repeat the warm-up.
BENCHMARK(BM_DurableSetInt)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_BareSqliteUpsert)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_DurableSetManyTwoKeys)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    // Initialize removes the flags it knows from argv; anything left over ends the program before
    // a folder is made.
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
    // A filter or a failed open can leave either entry out, and operator[] would then add zeros to
    // the comparison.
    if (results.count("SetInt") && results.count("bare"))
        skins::bench::report({"preference write (median)", results["SetInt"].p50, results["bare"].p50, "ms",
                              skins::bench::Bound::Ratio, true, 1.1});
    // With an error_code remove_all reports failure instead of throwing, so a folder that cannot
    // be deleted does not change the exit code.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
