/*
 * Checks the basis-point helpers on edge inputs, then SpreadTracker's last effective spread, its
 * realised spread at a lag and its average half-spread cost. A final randomized run compares the
 * tracker with the same formulas evaluated over a plain vector of its newest trades.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/spread_bps.h"
#include "core/spread_tracker.h"
#include "support/int128.h"

namespace qx {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The cases fit 20000 times the distance from the mid, divided by the mid and truncated toward
// zero. For example, 4 at mid 3 gives 20000 / 3 = 6666, and a negative mid gives a negative
// result.
TEST(SpreadBps, EffectiveSpread) {
    struct Case {
        const char* name;
        std::int64_t price, mid, bps;
    };
    // Distances or products beyond the 64-bit range saturate to the maximum before dividing. So
    // kMin at mid -1 gives -kMax instead of the trapping kMin / -1, and kMax divided by kMin
    // truncates to 0.
    const Case cases[] = {
        {"above the mid", 101, 100, 200},
        {"below the mid", 99, 100, 200},
        {"at the mid", 100, 100, 0},
        {"truncates", 4, 3, 6666},
        {"mid 0 is guarded", 5, 0, 0},
        {"negative mid divides to a negative value", 101, -100, -40200},
        {"difference overflowing upward saturates", kMax, -1, kMax / -1},
        {"difference overflowing downward saturates", kMin, 1, kMax},
        {"saturated product over mid -1 does not trap", kMin, -1, -kMax},
        {"product saturates before dividing", 1LL << 60, 2, kMax / 2},
        {"largest distance over the most negative mid", kMax, kMin, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(effective_spread_bps(c.price, c.mid), c.bps) << c.name;
    }
}

// The cases fit the bid-ask distance times 20000, divided by the bid and truncated. So 101 and 100
// give 198, not the 199 a mid of 100.5 would give, and a bid or ask at or below 0 gives 0.
TEST(SpreadBps, QuotedSpread) {
    struct Case {
        const char* name;
        std::int64_t bid, ask;
        double bps;
    };
    const Case cases[] = {
        {"one tick on 100", 100, 101, 200.0},
        {"crossed book uses the distance", 101, 100, 198.0},
        {"no bid", 0, 101, 0.0},
        {"no ask", 100, 0, 0.0},
        {"negative bid", -5, 10, 0.0},
        {"saturates on a huge spread", 1, kMax, static_cast<double>(kMax)},
        {"saturated product over a huge bid", kMax, 1, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoted_spread_bps(c.bid, c.ask), c.bps) << c.name;
    }
}

TEST(SpreadTracker, EffectiveAndRealisedSpread) {
    SpreadTracker t(16);
    EXPECT_EQ(t.last_effective_spread_bps(), 0);
    EXPECT_EQ(t.realised_spread_bps(0), 0);

    t.on_trade(101, 100, 1);
    EXPECT_EQ(t.last_effective_spread_bps(), 200);
    EXPECT_EQ(t.realised_spread_bps(0), 200) << "lag 0: the newest trade against its own mid";
    EXPECT_EQ(t.realised_spread_bps(1), 0) << "fewer than lag + 1 trades";

    // The mid moves to 101: the first trade's 200 bps were all taken back by the mid move.
    t.on_trade(101, 101, 2);
    EXPECT_EQ(t.last_effective_spread_bps(), 0);
    EXPECT_EQ(t.realised_spread_bps(1), 0);

    SpreadTracker u(16);
    u.on_trade(102, 100, 1);  // 400 bps, the mid later moves 200 bps
    u.on_trade(0, 101, 2);
    // The 400 bps less the 200 bps move from mid 100 to 101 leaves 200.
    EXPECT_EQ(u.realised_spread_bps(1), 200);
    u.on_trade(0, 110, 3);  // the mid moved 2000 bps: never below 0
    // 400 minus 2000 is negative, so the result floors at 0.
    EXPECT_EQ(u.realised_spread_bps(2), 0);
    u.on_trade(5, 0, 4);  // newest mid 0
    EXPECT_EQ(u.last_effective_spread_bps(), 0);
    EXPECT_EQ(u.realised_spread_bps(0), 0) << "the lagged trade's mid is 0";
    EXPECT_EQ(u.realised_spread_bps(3), 0) << "a newest mid of 0 is a 20000 bps move";
    // A lag beyond the number of trades held gives 0 rather than reading outside the window.
    EXPECT_EQ(u.realised_spread_bps(std::numeric_limits<std::uint32_t>::max()), 0);
}

TEST(SpreadTracker, HalfSpreadCost) {
    SpreadTracker t(8);
    EXPECT_EQ(t.average_half_spread_cost_bps(5), 0);
    // Each trade costs half its effective spread, truncated. The average divides by the number of
    // trades taken and truncates toward zero, so two trades give (3333 - 20100) / 2 = -8383.
    t.on_trade(101, 100, 0);   // 200 -> 100
    t.on_trade(102, 100, 0);   // 400 -> 200
    t.on_trade(7, 0, 0);       // mid 0 -> 0, still counted
    t.on_trade(4, 3, 0);       // 6666 -> 3333
    t.on_trade(101, -100, 0);  // -40200 -> -20100
    struct Case {
        std::uint32_t count;
        std::int64_t bps;
    };
    // A count above the trades held is clamped to the five present, and a count of 0 gives 0.
    const Case cases[] = {
        {0, 0},
        {1, -20100},
        {2, (3333 - 20100) / 2},
        {4, (200 + 0 + 3333 - 20100) / 4},
        {5, (100 + 200 + 0 + 3333 - 20100) / 5},
        {1000, (100 + 200 + 0 + 3333 - 20100) / 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.average_half_spread_cost_bps(c.count), c.bps) << "count " << c.count;
    }

    // Terms near the 64-bit limit: their sum overflows, their mean does not.
    SpreadTracker big(4);
    for (int i = 0; i < 4; ++i) {
        // Each kMin at mid 1 saturates to kMax, so every half is kMax / 2. The expected mean of
        // kMax / 2 shows that the sum of four halves does not wrap.
        big.on_trade(kMin, 1, 0);
    }
    EXPECT_EQ(big.average_half_spread_cost_bps(4), kMax / 2);
}

TEST(SpreadTracker, WindowKeepsTheNewestTrades) {
    SpreadTracker t(2);
    t.on_trade(110, 100, 0);  // dropped
    t.on_trade(101, 100, 0);
    t.on_trade(100, 100, 0);
    EXPECT_EQ(t.size(), 2u);
    // Of the two trades kept, 101 at mid 100 is 200 bps, and the newest mid equals its mid, so lag
    // 1 gives 200. Lag 2 needs three trades, so it gives 0.
    EXPECT_EQ(t.realised_spread_bps(1), 200);
    EXPECT_EQ(t.realised_spread_bps(2), 0);
    // The mean of the halves 100 and 0 is 50, with the count clamped to the two trades kept.
    EXPECT_EQ(t.average_half_spread_cost_bps(10), 50);

    SpreadTracker off(0);
    off.on_trade(101, 100, 0);
    EXPECT_EQ(off.size(), 0u);
    EXPECT_EQ(off.last_effective_spread_bps(), 0);
    EXPECT_EQ(off.realised_spread_bps(0), 0);
    EXPECT_EQ(off.average_half_spread_cost_bps(1), 0);
    EXPECT_EQ(off.storage_bytes(), 0u);
}

// The tracker against the formulas over a plain list of its newest `window` trades, through
// many ring wrap-arounds.
TEST(SpreadTracker, MatchesTheFormulasOverAPlainList) {
    std::mt19937_64 rng(20240607);
    // Mids from -3 to 200 include 0 and negatives, so the zero-mid guard and negative results are
    // both exercised.
    std::uniform_int_distribution<std::int64_t> mid_dist(-3, 200);
    std::uniform_int_distribution<std::int64_t> off_dist(-20, 20);
    for (std::size_t window : {1u, 3u, 7u, 64u}) {
        SpreadTracker t(window);
        std::vector<SpreadSample> all;
        for (int step = 0; step < 300; ++step) {
            const std::int64_t mid = mid_dist(rng);
            const std::int64_t price = mid + off_dist(rng);
            t.on_trade(price, mid, static_cast<std::uint64_t>(step));
            all.push_back({price, mid});
            const std::size_t n = std::min(all.size(), window);
            const SpreadSample* kept = all.data() + (all.size() - n);

            const SpreadSample& last = kept[n - 1];
            ASSERT_EQ(t.last_effective_spread_bps(), effective_spread_bps(last.price, last.mid));
            // The lag runs up to the window, so the last lag always finds too few trades and
            // expects 0.
            for (std::uint32_t lag = 0; lag <= window; ++lag) {
                std::int64_t want = 0;
                if (n >= lag + 1 && kept[n - 1 - lag].mid != 0) {
                    const SpreadSample& s = kept[n - 1 - lag];
                    want = std::max<std::int64_t>(0, effective_spread_bps(s.price, s.mid) -
                                                         effective_spread_bps(last.mid, s.mid));
                }
                ASSERT_EQ(t.realised_spread_bps(lag), want) << "window " << window;
            }
            // Counts run past the window to check the clamping. Each term is halved and truncated
            // before summing, as in the worked cases.
            for (std::uint32_t count = 0; count <= window + 1; ++count) {
                const std::size_t k = std::min<std::size_t>(count, n);
                std::int64_t want = 0;
                if (k != 0) {
                    std::int64_t sum = 0;
                    for (std::size_t i = n - k; i < n; ++i) {
                        sum += kept[i].mid != 0
                                   ? effective_spread_bps(kept[i].price, kept[i].mid) / 2
                                   : 0;
                    }
                    want = sum / static_cast<std::int64_t>(k);
                }
                ASSERT_EQ(t.average_half_spread_cost_bps(count), want) << "window " << window;
            }
        }
    }
}

}  // namespace
}  // namespace qx
