#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "core/microstructure_noise.h"

namespace qx {
namespace {

MicrostructureNoise with_prices(std::size_t window, std::initializer_list<std::int64_t> prices) {
    MicrostructureNoise m(window);
    for (std::int64_t p : prices) {
        m.on_trade(p, 1);
    }
    return m;
}

TEST(MicrostructureNoise, RecordsLogReturnsFromTheFirstTrade) {
    MicrostructureNoise m = with_prices(100, {100});
    EXPECT_EQ(m.return_count(), 1u) << "the first trade records a 0 return";
    m.on_trade(101, 1);
    m.on_trade(100, 1);
    EXPECT_EQ(m.return_count(), 3u);
    EXPECT_EQ(m.snapshot().noise_variance, 0.0) << "fewer than four returns";
    EXPECT_EQ(m.snapshot().signal_to_noise, 0.0);
}

TEST(MicrostructureNoise, AlternatingPricesShowNoise) {
    // Returns 0, u, -u, u, -u with u = ln 1.01: a = 13 u^2 over 4, b = u^2 over 3.
    const NoiseSnapshot s = with_prices(100, {100, 101, 100, 101, 100}).snapshot();
    const double u = std::log(1.01);
    const double expected = 0.5 * (13 * u * u / 4 - 0.5 * u * u / 3);
    EXPECT_NEAR(s.noise_variance, expected, expected * 1e-6);
    EXPECT_NEAR(s.signal_to_noise, 1 / expected, 1e-6 / expected);
}

TEST(MicrostructureNoise, TrendingReturnsGiveNoNoise) {
    // Steadily growing returns: second differences outweigh first ones, the estimate is
    // negative and reported as 0.
    const NoiseSnapshot s = with_prices(100, {1000, 1010, 1030, 1060}).snapshot();
    EXPECT_EQ(s.noise_variance, 0.0);
    EXPECT_EQ(s.signal_to_noise, 0.0);
}

TEST(MicrostructureNoise, NonPositivePricesRecordNothingButMoveTheLastPrice) {
    MicrostructureNoise m(100);
    m.on_trade(0, 1);    // first trade, previous = 0: nothing
    m.on_trade(100, 1);  // previous 0: nothing
    m.on_trade(-5, 1);   // nothing
    EXPECT_EQ(m.return_count(), 0u);
    m.on_trade(100, 1);  // previous -5: nothing
    m.on_trade(std::numeric_limits<std::int64_t>::max(), 1);
    m.on_trade(1, 1);
    EXPECT_EQ(m.return_count(), 2u);
    const NoiseSnapshot s =
        with_prices(100, {1, std::numeric_limits<std::int64_t>::max(), 1, 5}).snapshot();
    EXPECT_TRUE(std::isfinite(s.noise_variance));
}

TEST(MicrostructureNoise, WindowKeepsNewestAndZeroIgnores) {
    // Window 4 drops the first trade's 0 return: 0.5 * (a/3 - 0.5 * b/2) with the newest four.
    const MicrostructureNoise m = with_prices(4, {100, 100, 100, 100, 200});
    EXPECT_EQ(m.return_count(), 4u);
    const double l = std::log(2.0);
    EXPECT_NEAR(m.snapshot().noise_variance, 0.5 * (l * l / 3 - 0.5 * l * l / 2), 1e-12);

    const MicrostructureNoise ignoring = with_prices(0, {100, 101, 100, 101, 100});
    EXPECT_EQ(ignoring.return_count(), 0u);
    EXPECT_EQ(ignoring.storage_bytes(), 0u);
}

}  // namespace
}  // namespace qx
