#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/resiliency_tracker.h"

namespace qx {
namespace {

constexpr std::uint64_t kMs = 1000000;

struct BookAfter {
    std::int64_t bid, ask;
    std::uint64_t ts;
};

ResiliencyTracker traded(std::int64_t pre_bid, std::int64_t pre_ask,
                         const std::vector<BookAfter>& updates) {
    ResiliencyTracker t(1024);
    t.on_trade_pre(pre_bid, pre_ask);
    for (const BookAfter& u : updates) {
        t.on_book_after_trade(u.bid, u.ask, u.ts);
    }
    return t;
}

TEST(ResiliencyTracker, RecoveryExtrapolatesToNinetyFivePercent) {
    // Depth halves (200 -> 100) and 2 ms pass: 100 lots at 50 per ms, so the 90 lots still
    // missing to 95 % take another 1.8 ms.
    const std::uint64_t t0 = 5 * kMs;
    ResiliencyTracker t = traded(100, 100, {{50, 50, t0}, {60, 60, t0 + 2 * kMs}});
    EXPECT_DOUBLE_EQ(t.recovery_time_ms(), 3.8);
    ASSERT_TRUE(t.latest_depth_elasticity().has_value());
    EXPECT_DOUBLE_EQ(*t.latest_depth_elasticity(), 200 / 3.8);
    EXPECT_EQ(t.snapshot(), (ResiliencySnapshot{3.8, 200 / 3.8}));
    // The later update's depths are not read: only the first post-trade depths count.
    EXPECT_EQ(t.latest()->post_bid_depth, 50);

    // Under a millisecond the rate divides by 1 ms.
    ResiliencyTracker fast = traded(100, 100, {{50, 50, 1}, {0, 0, 1 + kMs / 2}});
    EXPECT_DOUBLE_EQ(fast.recovery_time_ms(), 0.5 + 90.0 / 100.0);

    // Negative depths with no change: the rate is 0 and the recovery is the elapsed time.
    ResiliencyTracker flat = traded(-100, 0, {{-100, 0, kMs}, {-100, 0, 4 * kMs}});
    EXPECT_DOUBLE_EQ(flat.recovery_time_ms(), 3.0);
    EXPECT_DOUBLE_EQ(*flat.latest_depth_elasticity(), -100 / 3.0);
}

TEST(ResiliencyTracker, NoRecoveryUnlessMeasurable) {
    struct Case {
        const char* name;
        std::int64_t pre_bid, pre_ask;
        std::vector<BookAfter> updates;
    };
    const Case cases[] = {
        {"no book update yet", 100, 100, {}},
        {"a single book update", 100, 100, {{50, 50, kMs}}},
        {"depth back at 95 %", 100, 100, {{95, 95, kMs}, {95, 95, 3 * kMs}}},
        {"depth above the pre-trade depth", 100, 100, {{150, 150, kMs}, {1, 1, 3 * kMs}}},
        {"no pre-trade depth", 0, 0, {{-50, -50, kMs}, {0, 0, 3 * kMs}}},
        {"pre-trade depths cancel out", 100, -100, {{-50, -50, kMs}, {0, 0, 3 * kMs}}},
        {"timestamps going backwards", 100, 100, {{50, 50, 3 * kMs}, {50, 50, kMs}}},
        {"same timestamp again", 100, 100, {{50, 50, kMs}, {50, 50, kMs}}},
    };
    for (const Case& c : cases) {
        const ResiliencyTracker t = traded(c.pre_bid, c.pre_ask, c.updates);
        EXPECT_EQ(t.recovery_time_ms(), 0.0) << c.name;
        EXPECT_FALSE(t.latest_depth_elasticity().has_value()) << c.name;
        EXPECT_EQ(t.snapshot(), ResiliencySnapshot{}) << c.name;
    }
}

TEST(ResiliencyTracker, SamplesFollowTradesAndBookUpdates) {
    ResiliencyTracker t(2);
    t.on_book_after_trade(1, 1, kMs);  // before any trade: nothing to update
    EXPECT_FALSE(t.has_samples());
    EXPECT_FALSE(t.latest().has_value());

    t.on_trade_pre(100, 100);
    // An update stamped 0 records the depths but leaves the first timestamp unset, so the next
    // update records its depths again.
    t.on_book_after_trade(10, 10, 0);
    t.on_book_after_trade(50, 50, kMs);
    t.on_book_after_trade(70, 70, 3 * kMs);
    const ResiliencySample s = *t.latest();
    EXPECT_EQ(s.post_bid_depth, 50);
    EXPECT_EQ(s.post_ask_depth, 50);
    EXPECT_EQ(s.first_post_ts_ns, kMs);
    EXPECT_EQ(s.latest_ts_ns, 3 * kMs);
    EXPECT_GT(t.recovery_time_ms(), 0.0);

    // A new trade starts a new sample: nothing measurable until the book moves after it.
    t.on_trade_pre(80, 80);
    EXPECT_EQ(t.latest()->first_post_ts_ns, 0u);
    EXPECT_EQ(t.recovery_time_ms(), 0.0);
    t.on_trade_pre(80, 80);
    EXPECT_EQ(t.size(), 2u) << "the window caps the count of samples";

    ResiliencyTracker off(0);
    off.on_trade_pre(100, 100);
    off.on_book_after_trade(50, 50, kMs);
    off.on_book_after_trade(50, 50, 2 * kMs);
    EXPECT_FALSE(off.has_samples());
    EXPECT_EQ(off.snapshot(), ResiliencySnapshot{});
}

TEST(ResiliencyTracker, ExtremeValuesStayFinite) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    ResiliencyTracker t = traded(kMax, kMax, {{kMin, kMin, 1}, {0, 0, ~std::uint64_t{0}}});
    EXPECT_GT(t.recovery_time_ms(), 0.0);
    EXPECT_TRUE(std::isfinite(t.recovery_time_ms()));
    ASSERT_TRUE(t.latest_depth_elasticity().has_value());
    EXPECT_TRUE(std::isfinite(*t.latest_depth_elasticity()));
}

}  // namespace
}  // namespace qx
