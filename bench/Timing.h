#pragma once
// Timing for the benchmarks: the median of several runs, which a noisy,
// shared machine disturbs least.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace rvf::bench {

inline double median(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace rvf::bench
