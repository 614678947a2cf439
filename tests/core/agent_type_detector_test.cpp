/*
 * Tests AgentTypeDetector by replaying rows of size, cancel rate and arrival rate through on_event
 * and comparing the final snapshot, field by field, with hand-computed values. Each run builds a
 * fresh detector for the given window, feeds the events oldest first and takes one snapshot at the
 * end. The cases cover the five-event minimum, eviction from a full window, the clamps on each
 * score, and sizes at the ends of the int64 range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/agent_type_detector.h"

namespace qx {
namespace {

struct Trade {
    std::int64_t size;
    double cancel_rate;
    double arrival_rate;
};

// A new detector per call means no state carries between cases.
AgentTypeSnapshot run(std::size_t window, const std::vector<Trade>& trades) {
    AgentTypeDetector d(window);
    for (const Trade& t : trades) {
        d.on_event(t.size, t.cancel_rate, t.arrival_rate);
    }
    return d.snapshot();
}

// Used where only the count and the value of an event matter, not the order.
std::vector<Trade> repeat(Trade t, int n) {
    return std::vector<Trade>(static_cast<std::size_t>(n), t);
}

TEST(AgentTypeDetector, FourTradesOrFewerReadZero) {
    EXPECT_EQ(run(100, {}), AgentTypeSnapshot{});
    EXPECT_EQ(run(100, repeat({50, 3, 1}, 4)), AgentTypeSnapshot{});
    EXPECT_NE(run(100, repeat({50, 3, 1}, 5)), AgentTypeSnapshot{});
    // A window of 4 can never hold enough; a window of 0 holds nothing.
    EXPECT_EQ(run(4, repeat({50, 3, 1}, 20)), AgentTypeSnapshot{});
    EXPECT_EQ(run(0, repeat({50, 3, 1}, 20)), AgentTypeSnapshot{});
}

TEST(AgentTypeDetector, Scores) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        AgentTypeSnapshot expected;
    };
    // Worked example for "means over the window": sizes 10 and 99 are below 100 and 100 is not, so
    // the first field is 2/5 = 0.4. Mean cancel 3 and mean arrival 2 give 3/(3+2+1) and 3/2. Mean
    // size (10+99+100+1000+3000)/5 = 841.8 gives 1 - 841.8/(1000+841.8).
    const std::vector<Case> cases = {
        {"five small trades, no churn",
         repeat({50, 0, 0}, 5),
         {1.0, 0.0, 1.0 - 50.0 / 1050.0, 0.0}},
        {"means over the window",
         {{10, 1, 0}, {99, 2, 1}, {100, 3, 2}, {1000, 4, 3}, {3000, 5, 4}},
         {0.4, 3.0 / (3.0 + 2.0 + 1.0), 1.0 - 841.8 / (1000.0 + 841.8), 3.0 / 2.0}},
        {"arrivals below 0.01 use 0.01, reflexivity clamps at 10",
         repeat({200, 0.5, 0.00390625}, 5),
         {0.0, 0.5 / (0.5 + 0.00390625 + 1.0), 1.0 - 200.0 / 1200.0, 10.0}},
        {"reflexivity under the clamp",
         repeat({200, 0.03125, 0.0}, 5),
         {0.0, 0.03125 / (0.03125 + 0.0 + 1.0), 1.0 - 200.0 / 1200.0, 0.03125 / 0.01}},
        {"negative mean size clamps ivpin at 0", repeat({-2000, 0, 1}, 5), {1.0, 0.0, 0.0, 0.0}},
        {"mean size -1000 divides by zero and clamps at 1",
         repeat({-1000, 0, 1}, 5),
         {1.0, 0.0, 1.0, 0.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(100, c.trades), c.expected) << c.name;
    }
}

TEST(AgentTypeDetector, FullWindowDropsOldest) {
    // Window 5: the first (small) trade is dropped by the sixth.
    std::vector<Trade> trades = {{10, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        trades.push_back({500, 0, 0});
    }
    // With window 5 the sixth event evicts the size-10 event, leaving only 500s and none small.
    // Window 6 keeps it, so one of six is small.
    EXPECT_EQ(run(5, trades).irp, 0.0);
    EXPECT_EQ(run(6, trades).irp, 1.0 / 6.0);
}

TEST(AgentTypeDetector, ExtremeSizesStayFinite) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Window 8 holds all five events. A plain int64 sum of these sizes would overflow, so the test
    // only bounds ivpin to [0, 1]. The single negative extreme counts as small, giving 1/5.
    const AgentTypeSnapshot s =
        run(8, {{max, 0, 0}, {max, 0, 0}, {min, 0, 0}, {max, 0, 0}, {max, 0, 0}});
    EXPECT_EQ(s.irp, 0.2);
    EXPECT_GE(s.ivpin, 0.0);
    EXPECT_LE(s.ivpin, 1.0);
}

}  // namespace
}  // namespace qx
