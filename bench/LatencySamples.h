#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace kesto::bench {

// The time of every single call in a run. Google Benchmark reports the mean time per
// iteration; the median and the 99th percentile need the calls one by one. Reported as
// counters in seconds: "<prefix>p50" and "<prefix>p99".
class LatencySamples {
public:
    using Clock = std::chrono::steady_clock;

    void add(Clock::duration elapsed) { m_seconds.push_back(std::chrono::duration<double>(elapsed).count()); }
    void add_seconds(double seconds) { m_seconds.push_back(seconds); }
    bool empty() const { return m_seconds.empty(); }

    // Nearest-rank percentile, fraction in (0, 1].
    double percentile(double fraction)
    {
        if (m_seconds.empty())
            return 0;
        std::ranges::sort(m_seconds);
        auto const rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(m_seconds.size())));
        return m_seconds[std::clamp<size_t>(rank, 1, m_seconds.size()) - 1];
    }

    void report(benchmark::State& state, std::string const& prefix = {})
    {
        state.counters[prefix + "p50"] = percentile(0.5);
        state.counters[prefix + "p99"] = percentile(0.99);
    }

private:
    std::vector<double> m_seconds;
};

}
