/*
 * Checks the volume-bucketed VPIN tracker. A trade closes at most one bucket, and any overshoot is
 * carried into the next bucket in proportion to the accumulated buy and sell volume. The imbalance
 * is measured against the bucket volume. The tests also pin the snapshot's mean, population
 * standard deviation, z-score and toxicity flag, plus window eviction and saturation on extreme
 * quantities. They check that latest_vpin agrees with the snapshot, and that the saturating
 * double-to-int64 conversion handles every double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/vpin_tracker.h"
#include "support/float_to_int.h"

namespace qx {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(VpinTracker, ClosesBucketAndCarriesOvershootInProportion) {
    // Bucket volume 100 with a history window of 50 buckets.
    VpinTracker vpin(100, 50);
    vpin.on_trade(60, 0);
    EXPECT_EQ(vpin.bucket_count(), 0u) << "60 of 100 leaves the bucket open";
    vpin.on_trade(30, 30);  // buy 90, sell 30, total 120
    ASSERT_EQ(vpin.bucket_count(), 1u);
    // The imbalance is |90 - 30| / 100 = 0.6.
    EXPECT_DOUBLE_EQ(vpin.latest_vpin(), 0.6);
    // Overshoot 20 of 120 carried: 90 * 20/120 and 30 * 20/120.
    EXPECT_EQ(vpin.buy_accumulator(), 15);
    EXPECT_EQ(vpin.sell_accumulator(), 5);
}

TEST(VpinTracker, OneBucketPerTradeHoweverLarge) {
    VpinTracker vpin(100, 50);
    vpin.on_trade(1000, 0);
    EXPECT_EQ(vpin.bucket_count(), 1u);
    // The overshoot 900 of 1000 is carried on the buy side, 1000 * 900 / 1000 = 900, while the
    // imbalance is 1000 / 100 = 10.
    EXPECT_DOUBLE_EQ(vpin.latest_vpin(), 10.0) << "imbalance is measured against V, not the total";
    EXPECT_EQ(vpin.buy_accumulator(), 900);
    // The carried 900 closes the next bucket on the next trade, whatever its size.
    vpin.on_trade(0, 0);
    EXPECT_EQ(vpin.bucket_count(), 2u);
    // The carried 900 alone exceeds 100, so the bucket closes with imbalance 900 / 100 = 9 and
    // carries 800.
    EXPECT_DOUBLE_EQ(vpin.latest_vpin(), 9.0);
    EXPECT_EQ(vpin.buy_accumulator(), 800);
}

TEST(VpinTracker, SnapshotStatistics) {
    VpinTracker empty(100, 50);
    const VpinSnapshot zero = empty.snapshot();
    EXPECT_EQ(zero.vpin, 0.0);
    EXPECT_EQ(zero.bucket_count, 0u);
    EXPECT_EQ(empty.latest_vpin(), 0.0);

    VpinTracker one(100, 50);
    one.on_trade(90, 30);
    VpinSnapshot s = one.snapshot();
    EXPECT_DOUBLE_EQ(s.vpin, 0.6);
    EXPECT_DOUBLE_EQ(s.vpin_mean, 0.6);
    EXPECT_EQ(s.vpin_std, 0.0);
    // With one bucket the standard deviation is 0 and the z-score is reported as 0, so the flag
    // stays off.
    EXPECT_EQ(s.vpin_zscore, 0.0);
    EXPECT_FALSE(s.is_toxic);
    EXPECT_EQ(s.bucket_count, 1u);

    // Nine balanced buckets then a one-sided one: mean 0.1, population std 0.3, z 3.
    VpinTracker toxic(10, 50);
    for (int i = 0; i < 9; ++i) {
        toxic.on_trade(5, 5);
    }
    toxic.on_trade(10, 0);
    s = toxic.snapshot();
    EXPECT_EQ(s.bucket_count, 10u);
    EXPECT_DOUBLE_EQ(s.vpin, 1.0);
    EXPECT_NEAR(s.vpin_mean, 0.1, 1e-12);
    EXPECT_NEAR(s.vpin_std, 0.3, 1e-12);
    EXPECT_NEAR(s.vpin_zscore, 3.0, 1e-9);
    EXPECT_TRUE(s.is_toxic);

    // A balanced bucket after one-sided ones: large negative z is toxic too.
    VpinTracker calm(10, 50);
    for (int i = 0; i < 9; ++i) {
        calm.on_trade(10, 0);
    }
    calm.on_trade(5, 5);
    s = calm.snapshot();
    EXPECT_NEAR(s.vpin_zscore, -3.0, 1e-9);
    EXPECT_TRUE(s.is_toxic);
}

TEST(VpinTracker, WindowBoundsHistoryAndZeroWindowIgnores) {
    VpinTracker bounded(10, 2);
    bounded.on_trade(10, 0);  // 1.0
    bounded.on_trade(5, 5);   // 0.0
    bounded.on_trade(8, 2);   // 0.6
    const VpinSnapshot s = bounded.snapshot();
    EXPECT_EQ(s.bucket_count, 2u);
    // With window 2 only 0.0 and 0.6 remain, giving a mean of 0.3.
    EXPECT_NEAR(s.vpin_mean, 0.3, 1e-12) << "the oldest bucket was dropped";

    VpinTracker ignoring(10, 0);
    ignoring.on_trade(100, 0);
    EXPECT_EQ(ignoring.bucket_count(), 0u);
    EXPECT_EQ(ignoring.buy_accumulator(), 0) << "a zero window does not accumulate either";
    EXPECT_EQ(ignoring.storage_bytes(), 0u);
}

TEST(VpinTracker, HostileQuantitiesStayDefined) {
    // Accumulators saturate instead of overflowing, a bucket volume beyond the signed range is
    // held at its maximum, and the imbalance numerator is the exact unsigned distance.
    VpinTracker huge(std::numeric_limits<std::uint64_t>::max(), 4);
    EXPECT_EQ(huge.bucket_volume(), kMax);
    huge.on_trade(kMax, 0);
    EXPECT_EQ(huge.bucket_count(), 1u);
    EXPECT_DOUBLE_EQ(huge.latest_vpin(), 1.0);
    EXPECT_EQ(huge.buy_accumulator(), 0) << "an exact fill carries nothing";
    huge.on_trade(kMax, kMax);  // the buy side saturates instead of wrapping negative
    EXPECT_EQ(huge.bucket_count(), 2u);

    VpinTracker spread(1, 4);
    spread.on_trade(kMax, kMin);  // total -1: no bucket
    EXPECT_EQ(spread.bucket_count(), 0u);
    spread.on_trade(kMax, kMax);  // buy saturates, sell climbs to -1; total closes a bucket
    ASSERT_EQ(spread.bucket_count(), 1u);
    EXPECT_TRUE(std::isfinite(spread.latest_vpin()));

    VpinTracker negative(100, 4);
    // The imbalance is |-500 - 700| / 100 = 12. The overshoot is 100 of 200, so half of each side
    // is carried: -250 and 350.
    negative.on_trade(-500, 700);  // total 200
    ASSERT_EQ(negative.bucket_count(), 1u);
    EXPECT_DOUBLE_EQ(negative.latest_vpin(), 12.0);
    EXPECT_EQ(negative.buy_accumulator(), -250);
    EXPECT_EQ(negative.sell_accumulator(), 350);
}

TEST(VpinTracker, LatestVpinMatchesSnapshot) {
    std::mt19937_64 rng(7);
    // Quantities of 0 to 400 against a bucket of 500 close buckets on some trades but not others.
    // latest_vpin is therefore compared both right after a close and while a bucket is open.
    std::uniform_int_distribution<std::int64_t> qty(0, 400);
    VpinTracker vpin(500, 8);
    for (int i = 0; i < 2000; ++i) {
        vpin.on_trade(qty(rng), qty(rng));
        ASSERT_EQ(vpin.latest_vpin(), vpin.snapshot().vpin) << "trade " << i;
    }
}

// Truncates toward zero. NaN maps to 0, and anything at or beyond plus or minus 2^63 saturates to
// the int64 limits.
TEST(SaturatingTrunc, ConvertsEveryDouble) {
    struct Case {
        double value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {0.0, 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {9223372036854775808.0, kMax},
        {-9223372036854775808.0, kMin},
        {1e300, kMax},
        {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturating_trunc_i64(c.value), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace qx
