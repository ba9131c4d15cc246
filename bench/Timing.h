#pragma once
// Timing for the benchmarks: the median of several runs, which a noisy,
// shared machine disturbs least.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

namespace rvf::bench {

// The processor time of the calling thread: builds running beside the
// benchmark stretch wall-clock times at random, not this.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The median processor time of several runs.
inline double threadMedian(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = threadSeconds();
        work();
        times.push_back(threadSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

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
