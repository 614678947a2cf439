// The compact recent-trade list against a plain bounded list of whole records: the same
// entries, in the same order, after every push, for any values.
#include "core/recent_trades.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace qx {
namespace {

// Copies the entries in for_each order, which the test expects to be oldest first, as in the deque
// model.
std::vector<RecentTrade> entries(const RecentTrades& list) {
    std::vector<RecentTrade> out;
    list.for_each([&](const RecentTrade& t) { out.push_back(t); });
    return out;
}

// Each case replays the same seed, so the cases differ only in capacity and in how wild the values
// are.
TEST(RecentTrades, KeepsExactlyTheNewestEntriesOfAPlainList) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* name;
        std::size_t capacity;
        bool extreme;  // values anywhere in the 64-bit range, times stepping back
    } cases[] = {
        {"capacity 1", 1, false},         {"capacity 0 keeps one", 0, false},
        {"inside one block", 100, false}, {"one block exactly", 128, false},
        {"across blocks", 1000, false},   {"extreme values", 300, true},
        {"extreme, capacity 1", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(42);
        RecentTrades list(c.capacity);
        std::deque<RecentTrade> model;
        // A capacity of 0 still keeps one entry, so the model bounds itself at 1.
        const std::size_t bound = c.capacity == 0 ? 1 : c.capacity;
        RecentTrade t{10000, 1, 1'000'000};
        const std::int64_t extremes[] = {kMin, kMax, 0, -1, 1, kMin + 1, kMax - 1};
        for (int step = 0; step < 3000; ++step) {
            if (c.extreme) {
                // One value in three comes from the edge table, and the rest span the whole 64-bit
                // range.
                t.price = rng() % 3 == 0 ? extremes[rng() % 7] : static_cast<std::int64_t>(rng());
                t.size = rng() % 3 == 0 ? extremes[rng() % 7] : static_cast<std::int64_t>(rng());
                // Cast edge values and raw draws let the timestamp jump backwards as well as
                // forwards.
                t.ts_exchange_ns =
                    rng() % 4 == 0 ? static_cast<std::uint64_t>(extremes[rng() % 7]) : rng();
            } else {
                // Ordinary trades drift by -2 to 2 in price, and their timestamps never go back.
                t.price += static_cast<std::int64_t>(rng() % 5) - 2;
                t.size = static_cast<std::int64_t>(rng() % 100);
                t.ts_exchange_ns += rng() % 2000;
            }
            list.push(t);
            model.push_back(t);
            if (model.size() > bound) {
                model.pop_front();
            }
            ASSERT_EQ(list.size(), model.size()) << "step " << step;
            ASSERT_EQ(list.newest(), model.back());
            // The full comparison runs every 97 steps and over the last nine steps. Indices 0,
            // middle and last probe random access, and all three are 0 when one entry is held.
            if (step % 97 == 0 || step > 2990) {
                ASSERT_EQ(entries(list), std::vector<RecentTrade>(model.begin(), model.end()))
                    << "step " << step;
                for (std::size_t i : {std::size_t{0}, model.size() / 2, model.size() - 1}) {
                    ASSERT_EQ(list[i], model[i]) << "entry " << i << " at step " << step;
                }
            }
        }
        // Pushing after clear shows the list can be used again.
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(entries(list).empty());
        list.push({5, 6, 7});
        EXPECT_EQ(entries(list), (std::vector<RecentTrade>{{5, 6, 7}}));
    }
}

TEST(RecentTrades, AFullListOfSteadyTradesTakesAFractionOfWholeRecords) {
    RecentTrades list;
    RecentTrade t{450'000, 1, 1'700'000'000'000'000'000};
    std::mt19937_64 rng(7);
    // Three times the capacity makes the list wrap and shed its oldest trades twice over.
    for (std::size_t i = 0; i < 3 * RecentTrades::kDefaultCapacity; ++i) {
        t.price += static_cast<std::int64_t>(rng() % 3) - 1;
        t.size = 1 + static_cast<std::int64_t>(rng() % 20);
        t.ts_exchange_ns += 1000 + rng() % 50'000;
        list.push(t);
    }
    ASSERT_EQ(list.size(), RecentTrades::kDefaultCapacity);
    // Whole records would take 24 bytes a trade.
    EXPECT_LT(list.storage_bytes(), RecentTrades::kDefaultCapacity * 8);
}

}  // namespace
}  // namespace qx
