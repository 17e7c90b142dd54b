// The times of the blocks a real-time benchmark ran, in percent of the block period, reported as
// Google Benchmark counters so the figures print directly.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace benchsupport
{

// The calling thread's CPU time in seconds: on a shared machine the wall time of a block also
// counts the time other processes had the core.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class BlockTimes
{
public:
    // Room for `reserve` blocks is made here, so that adding them does not allocate.
    explicit BlockTimes(double periodSeconds, size_t reserve = size_t(1) << 20) : m_period(periodSeconds)
    {
        m_percent.reserve(reserve);
    }

    void add(double seconds) { m_percent.push_back(100.0 * seconds / m_period); }
    size_t size() const { return m_percent.size(); }
    double mean() const
    {
        double sum = 0;
        for (double p : m_percent)
            sum += p;
        return m_percent.empty() ? 0 : sum / static_cast<double>(m_percent.size());
    }

    // <prefix>mean_%, <prefix>p99.9_% and <prefix>max_%; only the mean when meanOnly.
    void report(benchmark::State& state, const std::string& prefix = "", bool meanOnly = false)
    {
        std::sort(m_percent.begin(), m_percent.end());
        state.counters[prefix + "mean_%"] = mean();
        if (meanOnly)
            return;
        state.counters[prefix + "p99.9_%"] = m_percent.empty() ? 0 : m_percent[m_percent.size() * 999 / 1000];
        state.counters[prefix + "max_%"] = m_percent.empty() ? 0 : m_percent.back();
    }

private:
    double m_period;
    std::vector<double> m_percent;
};

} // namespace benchsupport
