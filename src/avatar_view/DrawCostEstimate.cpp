/*
 * Keeps the last Window cost samples in a ring and reports their Quantile order statistic.
 */
#include "avatar_view/DrawCostEstimate.h"

#include <algorithm>

namespace morvane {

void DrawCostEstimate::Add(std::chrono::steady_clock::duration cost) {
    samples_[next_] = std::chrono::duration<double, std::milli>(cost).count();
    next_ = (next_ + 1) % Window;
    count_ = std::min(count_ + 1, Window);
}

double DrawCostEstimate::Milliseconds() const {
    if (count_ == 0)
        return 0;
    std::array<double, Window> sorted = samples_;
    const auto end = sorted.begin() + count_;
    // For a full window the index is int(0.8 × 31) = 24, the 25th smallest sample. With one sample
    // the index is 0.
    const auto at = sorted.begin() + static_cast<int>(Quantile * (count_ - 1));
    std::nth_element(sorted.begin(), at, end);
    return *at;
}

} // namespace morvane
