#pragma once

// Timing helpers shared by the benchmarks: each one times its own body with a
// Stopwatch, records nanoseconds per iteration under a name, and reports its
// speed as a ratio to a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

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

/// Records the watch's nanoseconds per iteration under the name and, with a baseline, shows
/// the ratio to it as a counter of the state.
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

} // namespace kvbench
