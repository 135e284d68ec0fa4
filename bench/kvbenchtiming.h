#pragma once

// Timing helpers shared by the benchmarks: each one times its own body with a
// Stopwatch, records nanoseconds per iteration under a name, and reports its
// speed as a ratio to a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kvbench {

class Stopwatch
{
public:
    void start() { m_start = std::chrono::steady_clock::now(); }
    void stop() { m_total += std::chrono::steady_clock::now() - m_start; }
    double nanosPer(benchmark::IterationCount n) const
    {
        return n ? std::chrono::duration<double, std::nano>(m_total).count() / double(n) : 0.0;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::duration m_total{};
};

/// Nanoseconds per iteration of each recorded benchmark.
inline std::map<std::string, double> &timings()
{
    static std::map<std::string, double> values;
    return values;
}

/// measured / baseline, or 0 when either was not recorded.
inline double ratio(const std::string &measured, const std::string &baseline)
{
    const auto m = timings().find(measured);
    const auto b = timings().find(baseline);
    if (m == timings().end() || b == timings().end() || b->second <= 0)
        return 0.0;
    return m->second / b->second;
}

/// Records the watch's time per iteration under the name and, when a baseline was
/// recorded before, shows the ratio to it as a counter.
inline void record(benchmark::State &state, const std::string &name, const std::string &baseline,
                   const Stopwatch &watch)
{
    timings()[name] = watch.nanosPer(state.iterations());
    if (!baseline.empty()) {
        const double r = ratio(name, baseline);
        if (r > 0)
            state.counters["ratio_to_" + baseline] = r;
    }
}

/// Prints the runs as usual and keeps each one's real time per iteration (paused
/// parts left out; the median with repetitions) under its name without "/real_time",
/// for ratios printed after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                ++errors;
            if (run.error_occurred || run.iterations <= 0)
                continue;
            // With repetitions the median stands for the benchmark; other aggregates are no times.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            std::string name = run.run_name.str();
            const std::string realTime = "/real_time";
            if (name.size() > realTime.size() && name.compare(name.size() - realTime.size(), realTime.size(), realTime) == 0)
                name.resize(name.size() - realTime.size());
            times[name] = run.GetAdjustedRealTime();
        }
    }

    /// Prints "<what>: <ratio>" of the two runs; false when either did not run.
    bool printRatio(const std::string &measured, const std::string &baseline, const std::string &what) const
    {
        const auto m = times.find(measured);
        const auto b = times.find(baseline);
        if (m == times.end() || b == times.end() || b->second <= 0)
            return false;
        std::printf("%s: %.3f\n", what.c_str(), m->second / b->second);
        return true;
    }

    std::map<std::string, double> times;
    /// Runs that ended with an error; a program with any exits with 1, so CI notices.
    int errors = 0;
};

/// Removes every "flag" argument (before benchmark::Initialize sees it); true when there was one.
inline bool takeFlag(int &argc, char **argv, const char *flag)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

/// The flag that adds the large sizes, which CI leaves out.
constexpr const char *kLargeFlag = "--large";

/// Takes --large out of the arguments and hands the rest to Google Benchmark; false
/// (after saying why) when an argument is not understood.
inline bool initialize(int &argc, char **argv, bool &large)
{
    large = takeFlag(argc, argv, kLargeFlag);
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

/// Runs the benchmarks the command line selects, after initialize; false when one of them
/// could not run, so that the program exits with 1.
inline bool runInitialized()
{
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.errors == 0;
}

/// Runs the benchmarks the command line selects; false (after saying why) when an
/// argument is not understood, or when a benchmark could not run.
inline bool runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    return runInitialized();
}

} // namespace kvbench
