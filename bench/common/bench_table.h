#pragma once
// The figures a benchmark reports beside their floors, measured in the same run. Each row is
// printed when reported and, when SKINS_BENCH_TABLE names a file, appended to it as one line of
// tab-separated fields, from which `./dev bench` prints one table at its end:
//   figure, ours, floor, unit, what the target bounds ("ratio" of ours to the floor, or "ours"
//   itself), "<=" or ">=", the target.
// Targets are reported, never asserted: these machines are shared and noisy.

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace skins::bench {

enum class Bound { Ratio, Ours };

struct Row {
    std::string figure;
    double ours = 0;
    double floor = 0;  // 0: no floor for this figure
    std::string unit;
    Bound bound = Bound::Ratio;
    bool at_most = true;
    double target = 0;
};

inline void report(const Row& r) {
    double ratio = r.floor > 0 ? r.ours / r.floor : 0;
    double judged = r.bound == Bound::Ratio ? ratio : r.ours;
    bool met = r.at_most ? judged <= r.target : judged >= r.target;
    std::printf("figure: %s: ours %.4g %s, floor %.4g %s, ratio %.2f, target %s %s %.4g%s: %s\n", r.figure.c_str(),
                r.ours, r.unit.c_str(), r.floor, r.unit.c_str(), ratio, r.bound == Bound::Ratio ? "ratio" : "ours",
                r.at_most ? "<=" : ">=", r.target, r.bound == Bound::Ratio ? "x" : (" " + r.unit).c_str(),
                met ? "met" : "MISSED");
    std::fflush(stdout);
    const char* table = std::getenv("SKINS_BENCH_TABLE");
    if (table == nullptr || *table == '\0') return;
    std::ofstream out(table, std::ios::app);
    out << r.figure << '\t' << r.ours << '\t' << r.floor << '\t' << r.unit << '\t'
        << (r.bound == Bound::Ratio ? "ratio" : "ours") << '\t' << (r.at_most ? "<=" : ">=") << '\t' << r.target << '\n';
}

// The peak resident memory of a child that has exited, in MiB, from its exit status wait; -1
// when it cannot be told. Waits for `pid`.
inline double wait_peak_mib(pid_t pid, int* status = nullptr) {
    rusage usage {};
    int st = 0;
    if (wait4(pid, &st, 0, &usage) != pid) return -1;
    if (status != nullptr) *status = st;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// This process's own peak resident memory so far, in MiB.
inline double own_peak_mib() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace skins::bench
