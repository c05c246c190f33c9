#pragma once
// Small shared pieces of the benchmarks: figures printed one a line as "name: value", timing of repeated
// runs by their median.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace morvane::bench {

inline void PrintFigure(const std::string& name, double value) {
    std::printf("%s: %.3f\n", name.c_str(), value);
}

// Median wall time of one call, in milliseconds, after a few unmeasured warm-up calls.
inline double MedianMilliseconds(const std::function<void()>& work, int runs, int warmups = 3) {
    for (int i = 0; i < warmups; ++i)
        work();
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

} // namespace morvane::bench
