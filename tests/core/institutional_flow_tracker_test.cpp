/*
 * Checks a windowed tracker of signed trade sizes by replaying trades through on_trade and reading
 * snapshot() or running_total(). The table cases compare the buy ratio and crowding score exactly.
 * The other tests follow the running total as the window drops its oldest trade, and check that
 * int64 extremes saturate the total instead of wrapping.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/institutional_flow_tracker.h"

namespace qx {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct Trade {
    std::int64_t size;
    bool buy;
};

// Builds a fresh tracker with the given window and feeds the trades oldest first, so no case sees
// another case's state.
InstitutionalFlowTracker run(std::size_t window, const std::vector<Trade>& trades) {
    InstitutionalFlowTracker t(window);
    for (const Trade& trade : trades) {
        t.on_trade(trade.size, trade.buy);
    }
    return t;
}

TEST(InstitutionalFlowTracker, Snapshots) {
    struct Case {
        const char* name;
        std::size_t window;
        std::vector<Trade> trades;
        InstitutionalFlowSnapshot expected;
    };
    // In "mixed", buys sum to 12000 and the sell is 8000, 20000 in all: the buy ratio is 12000 /
    // 20000 = 0.6 and the crowding score is (12000 - 8000) / 20000 = 0.2.
    const std::vector<Case> cases = {
        {"empty", 100, {}, {0.0, 0.0}},
        {"window 0 ignores trades", 0, {{6000, true}}, {0.0, 0.0}},
        {"sells only (undetermined trades count as sells)",
         100,
         {{6000, false}, {7000, false}},
         {0.0, 1.0}},
        {"mixed",
         100,
         {{6000, true}, {8000, false}, {6000, true}},
         {12000.0 / 20000.0, 4000.0 / 20000.0}},
        {"full window drops the oldest",
         2,
         {{9000, false}, {6000, true}, {6000, true}},
         {1.0, 1.0}},
        {"non-positive volume gives an even ratio",
         100,
         {{-5, true}, {3, false}},
         {0.5, 8.0 / 1.0}},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ on the snapshot needs the doubles to match exactly; the case name labels a
        // failing row.
        EXPECT_EQ(run(c.window, c.trades).snapshot(), c.expected) << c.name;
    }
}

TEST(InstitutionalFlowTracker, RunningTotalFollowsTheHistory) {
    // Window 2 holds both trades, so the total is 6000 + 7000 = 13000.
    InstitutionalFlowTracker t = run(2, {{6000, true}, {7000, false}});
    EXPECT_EQ(t.running_total(), 13000);
    t.on_trade(5500, true);  // drops 6000
    // 7000 + 5500 = 12500 once the oldest trade leaves the window of 2.
    EXPECT_EQ(t.running_total(), 12500);
    // Window 0 keeps no trade, so the total stays 0.
    EXPECT_EQ(run(0, {{6000, true}}).running_total(), 0);
}

TEST(InstitutionalFlowTracker, ExtremeSizesSaturateWithoutOverflow) {
    // The buy and sell sums are exact; the running total saturates.
    InstitutionalFlowTracker t = run(4, {{kMax, true}, {kMax, true}, {kMax, false}});
    EXPECT_EQ(t.running_total(), kMax);
    const InstitutionalFlowSnapshot s = t.snapshot();
    // Buys hold 2 kMax of 3 kMax, so the ratio comes out at exactly 2/3 only because those sums
    // are not clipped.
    EXPECT_EQ(s.institutional_buy_ratio, 2.0 / 3.0);
    EXPECT_EQ(s.crowding_score, 1.0);

    // Window 2 keeps one buy and one sell of kMin: the buy ratio falls back to 0.5 as in the
    // non-positive case, and the equal sums give a crowding score of 0.
    InstitutionalFlowTracker low = run(2, {{kMin, false}, {kMin, true}, {kMin, false}});
    EXPECT_EQ(low.running_total(), kMin);
    EXPECT_EQ(low.snapshot().institutional_buy_ratio, 0.5);
    EXPECT_EQ(low.snapshot().crowding_score, 0.0);
}

}  // namespace
}  // namespace qx
