#pragma once
// The body of a benchmark program's main before it reports its table: parse the arguments,
// run every benchmark asked for (through `reporter` when given), shut down.

#include <benchmark/benchmark.h>

namespace skins::bench {

// False when an argument was not understood (it has been reported).
inline bool run_benchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    if (reporter != nullptr) {
        benchmark::RunSpecifiedBenchmarks(reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return true;
}

}  // namespace skins::bench
