/*
 * Checks a windowed least-squares fit of price change on signed trade size. Each case feeds its
 * (size, change) pairs through on_trade and reads one snapshot. The expected values are the slope
 * in basis points (slope x 10000), r-squared and the sample count. The snapshot must be all zero
 * with fewer than three pairs in the window or no spread in size. A window must drop its oldest
 * pairs, and int64 extremes must not produce non-finite results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/kyle_lambda_tracker.h"

namespace qx {
namespace {

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Returns only the final snapshot of a tracker built for this call, so each case starts empty.
KyleLambdaSnapshot fed(std::size_t window, const Pairs& pairs) {
    KyleLambdaTracker t(window);
    for (const auto& [size, change] : pairs) {
        t.on_trade(size, change);
    }
    return t.snapshot();
}

TEST(KyleLambdaTracker, Regression) {
    struct Case {
        const char* name;
        Pairs pairs;
        double lambda_bps, r_squared;
        std::uint32_t count;
    };
    // "exact line" has slope 2, hence 20000 bps. "noisy line" has mean 2.5 for both sizes and
    // changes, with Sxy = 4, Sxx = 5 and Syy = 5: slope 0.8 (8000 bps) and r-squared 16 / 25 =
    // 0.64. "falling prices" has slope -3, and a constant change has Syy = 0, which is reported as
    // r-squared 0.
    const Case cases[] = {
        {"exact line", {{1, 2}, {2, 4}, {3, 6}}, 20000.0, 1.0, 3},
        {"noisy line", {{1, 1}, {2, 3}, {3, 2}, {4, 4}}, 8000.0, 0.64, 4},
        {"falling prices", {{-1, 3}, {0, 0}, {1, -3}}, -30000.0, 1.0, 3},
        {"price never moves: r-squared 0", {{1, 5}, {2, 5}, {7, 5}}, 0.0, 0.0, 3},
    };
    for (const Case& c : cases) {
        const KyleLambdaSnapshot s = fed(100, c.pairs);
        EXPECT_NEAR(s.lambda_bps, c.lambda_bps, 1e-9) << c.name;
        // Every pair fits in one window of 100, so the average lambda is expected to equal the
        // latest one exactly.
        EXPECT_EQ(s.average_lambda_bps, s.lambda_bps) << c.name;
        EXPECT_NEAR(s.r_squared, c.r_squared, 1e-12) << c.name;
        EXPECT_EQ(s.sample_count, c.count) << c.name;
    }
}

TEST(KyleLambdaTracker, AllZeroWithoutARegression) {
    struct Case {
        const char* name;
        std::size_t window;
        Pairs pairs;
    };
    // Each case must equal a default snapshot, sample_count included, even when pairs were fed: a
    // fit needs at least three pairs in the window and sizes that differ.
    const Case cases[] = {
        {"no pairs", 100, {}},
        {"two pairs", 100, {{1, 2}, {2, 4}}},
        {"signed size never varies", 100, {{5, 1}, {5, 2}, {5, 3}, {5, 9}}},
        {"window 0", 0, {{1, 2}, {2, 4}, {3, 6}, {4, 8}}},
        {"window 2 never reaches 3 pairs", 2, {{1, 2}, {2, 4}, {3, 6}, {4, 8}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fed(c.window, c.pairs), KyleLambdaSnapshot{}) << c.name;
    }
}

// Whole-snapshot equality also compares the average lambda and the count, so the dropped pairs
// must leave no trace.
TEST(KyleLambdaTracker, WindowDropsTheOldestPairs) {
    // Pairs off the line come first and fall out of a window of 3.
    EXPECT_EQ(fed(3, {{9, -40}, {-3, 17}, {1, 2}, {2, 4}, {3, 6}}),
              fed(100, {{1, 2}, {2, 4}, {3, 6}}));
}

TEST(KyleLambdaTracker, ExtremeValuesDoNotTrap) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Deviations and products of these pairs lie far outside int64; the test asks only for finite
    // results with all four pairs counted.
    const KyleLambdaSnapshot s = fed(100, {{kMin, kMax}, {kMax, kMin}, {0, 0}, {kMax, kMax}});
    EXPECT_TRUE(std::isfinite(s.lambda_bps));
    EXPECT_TRUE(std::isfinite(s.r_squared));
    EXPECT_EQ(s.sample_count, 4u);
}

}  // namespace
}  // namespace qx
