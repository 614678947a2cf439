#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/volatility_signature.h"

namespace qx {
namespace {

VolatilitySignature with_returns(std::size_t window, std::initializer_list<double> returns) {
    VolatilitySignature v(window);
    for (double r : returns) {
        v.on_return(r);
    }
    return v;
}

TEST(VolatilitySignature, NeedsFourReturns) {
    const VolSignatureSnapshot s = with_returns(200, {0.1, 0.2, 0.3}).snapshot();
    EXPECT_EQ(s.point_count, 0u);
    EXPECT_EQ(s.optimal_lag, 0u);
}

TEST(VolatilitySignature, PointsPerLagBelowReturnCount) {
    // Returns 0, 1, 0, 1: lag 1 diffs +-1 (rv 3/3), lag 2 diffs 0 (rv 0), lag 3 diff 1 (rv 1/1);
    // lag 5 is not below 4, so the list stops.
    const VolSignatureSnapshot s = with_returns(200, {0, 1, 0, 1}).snapshot();
    ASSERT_EQ(s.point_count, 3u);
    EXPECT_EQ(s.points[0].lag, 1u);
    EXPECT_EQ(s.points[0].rv, 1.0);
    EXPECT_EQ(s.points[1].lag, 2u);
    EXPECT_EQ(s.points[1].rv, 0.0);
    EXPECT_EQ(s.points[2].lag, 3u);
    EXPECT_EQ(s.points[2].rv, 1.0);
    EXPECT_EQ(s.optimal_lag, 1u) << "a finite first point always qualifies";

    VolatilitySignature full(200);
    for (int i = 0; i < 150; ++i) {
        full.on_return(i % 3 == 0 ? 0.01 : -0.005);
    }
    const VolSignatureSnapshot all = full.snapshot();
    ASSERT_EQ(all.point_count, 10u);
    EXPECT_EQ(all.points[9].lag, 100u);

    // Exactly as many returns as a lag: that lag is not emitted.
    VolatilitySignature ten(200);
    for (int i = 0; i < 10; ++i) {
        ten.on_return(i);
    }
    const VolSignatureSnapshot t = ten.snapshot();
    ASSERT_EQ(t.point_count, 4u);
    EXPECT_EQ(t.points[3].lag, 5u);
    EXPECT_EQ(t.points[3].rv, 25.0);
}

TEST(VolatilitySignature, OptimalLagAfterNonFinitePoints) {
    // Lag 1 overflows to inf, which does not qualify; lag 2 (0) is below 0.95 x inf.
    const double big = 1e154;
    const VolSignatureSnapshot inf_first =
        with_returns(200, {big, -big, big, -big, big}).snapshot();
    ASSERT_GE(inf_first.point_count, 2u);
    EXPECT_TRUE(std::isinf(inf_first.points[0].rv));
    EXPECT_EQ(inf_first.optimal_lag, 2u);

    // NaN points never qualify, and nothing compares below a NaN predecessor.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VolSignatureSnapshot nan_first = with_returns(200, {nan, 1, 2, 3, 4}).snapshot();
    EXPECT_EQ(nan_first.point_count, 3u);
    EXPECT_EQ(nan_first.optimal_lag, 0u);
}

TEST(VolatilitySignature, WindowKeepsNewestReturns) {
    // Window 4 after six returns keeps 2, 3, 4, 5: every lag-1 difference is 1.
    const VolSignatureSnapshot s = with_returns(4, {100, -100, 2, 3, 4, 5}).snapshot();
    ASSERT_EQ(s.point_count, 3u);
    EXPECT_EQ(s.points[0].rv, 1.0);
    EXPECT_EQ(s.points[2].rv, 9.0);

    VolatilitySignature ignoring(0);
    for (int i = 0; i < 10; ++i) {
        ignoring.on_return(i);
    }
    EXPECT_EQ(ignoring.return_count(), 0u);
    EXPECT_EQ(ignoring.snapshot().point_count, 0u);
}

}  // namespace
}  // namespace qx
