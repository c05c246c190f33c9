#pragma once
// A running estimate of a recurring cost: an upper quantile of the most recent samples, so that one slow
// frame (a page fault, another busy process) does not move it, while a lasting change is followed within a
// few samples.

#include <array>
#include <chrono>

namespace morvane {

class DrawCostEstimate {
public:
    static constexpr int Window = 32;
    static constexpr double Quantile = 0.8;

    void Add(std::chrono::steady_clock::duration cost);
    bool Empty() const { return count_ == 0; }
    double Milliseconds() const;

private:
    std::array<double, Window> samples_{};
    int count_ = 0;
    int next_ = 0;
};

} // namespace morvane
