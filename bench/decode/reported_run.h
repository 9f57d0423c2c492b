#pragma once
// Which of Google Benchmark's runs a table takes its figure from: the median
// when repetitions are asked for, else the run itself.

#include <benchmark/benchmark.h>

namespace bench {

inline bool isReportedRun(const benchmark::BenchmarkReporter::Run& run)
{
    using Run = benchmark::BenchmarkReporter::Run;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    return median || single;
}

}  // namespace bench
