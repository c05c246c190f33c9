// The estimate of what a new mouth costs, from which the voice takes its event lead: one slow frame must
// not move it (the lead would stay too long for every later mouth), a lasting change must.
#include "avatar_view/DrawCostEstimate.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using std::chrono::milliseconds;

TEST(DrawCost, OneSlowFrameDoesNotMoveTheEstimateButALastingChangeDoes) {
    DrawCostEstimate estimate;
    EXPECT_TRUE(estimate.Empty());

    estimate.Add(milliseconds(400)); // the very first sample alone is all there is to go by
    EXPECT_DOUBLE_EQ(estimate.Milliseconds(), 400);

    for (int i = 0; i < DrawCostEstimate::Window; ++i)
        estimate.Add(milliseconds(i % 2 == 0 ? 30 : 34));
    EXPECT_DOUBLE_EQ(estimate.Milliseconds(), 34); // an upper figure of the usual costs

    estimate.Add(milliseconds(900));
    estimate.Add(milliseconds(30));
    EXPECT_DOUBLE_EQ(estimate.Milliseconds(), 34);

    // A slower machine from now on: followed within a quarter of the window.
    for (int i = 0; i < DrawCostEstimate::Window / 4; ++i)
        estimate.Add(milliseconds(50));
    EXPECT_DOUBLE_EQ(estimate.Milliseconds(), 50);
    for (int i = 0; i < DrawCostEstimate::Window; ++i)
        estimate.Add(milliseconds(20));
    EXPECT_DOUBLE_EQ(estimate.Milliseconds(), 20);
}

} // namespace
} // namespace morvane
