// Expiry of the remembered book upserts: every entry at or before the cutoff goes, also when the
// clock stepped back and the entries are out of time order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/timed_entries.h"

namespace qx {
namespace {

std::vector<std::int64_t> prices(const TimedEntries& e) {
    std::vector<std::int64_t> out;
    e.for_each([&](const TimedEntry& t) { out.push_back(t.price); });
    return out;
}

TEST(TimedEntries, ExpiresEntriesAtOrBeforeTheCutoff) {
    TimedEntries e;
    e.push(10, 1, 0);
    e.push(20, 2, 0);
    e.push(30, 3, 0);
    e.expire(9);
    EXPECT_EQ(prices(e), (std::vector<std::int64_t>{1, 2, 3}));
    e.expire(20);
    EXPECT_EQ(prices(e), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(e.newest(0).price, 3);
    e.expire(30);
    EXPECT_TRUE(e.empty());
}

TEST(TimedEntries, ClockSteppingBackExpiresOutOfOrder) {
    TimedEntries e;
    e.push(100, 1, 0);
    e.push(50, 2, 0);  // clock stepped back
    e.push(120, 3, 0);
    e.expire(60);  // only the middle entry is at or before the cutoff
    EXPECT_EQ(prices(e), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(e.newest(0).price, 3);
    EXPECT_EQ(e.newest(1).price, 1);
    e.push(130, 4, 0);
    e.expire(100);
    EXPECT_EQ(prices(e), (std::vector<std::int64_t>{3, 4}));
}

TEST(TimedEntries, MatchesAPlainFilterUnderRandomClocks) {
    std::mt19937_64 rng(11);
    TimedEntries e;
    std::vector<TimedEntry> reference;
    std::uint64_t now = 1000000;
    for (int step = 0; step < 100000; ++step) {
        // Mostly forward, sometimes back a little, rarely back a lot.
        const std::uint64_t r = rng() % 100;
        if (r < 85) {
            now += rng() % 200;  // the clock moves forward on average
        } else if (r < 98) {
            now -= std::min<std::uint64_t>(now, rng() % 200);
        } else {
            now -= std::min<std::uint64_t>(now, rng() % 5000);
        }
        if (rng() % 4 != 0) {
            const auto price = static_cast<std::int64_t>(step);
            e.push(now, price, 0);
            reference.push_back(TimedEntry{now, price, 0});
        }
        const std::uint64_t cutoff = now > 300 ? now - 300 : 0;
        e.expire(cutoff);
        std::erase_if(reference, [&](const TimedEntry& t) { return t.time_ns <= cutoff; });
        ASSERT_EQ(e.size(), reference.size());
        for (std::size_t i = 0; i < std::min<std::size_t>(6, reference.size()); ++i) {
            ASSERT_EQ(e.newest(i).price, reference[reference.size() - 1 - i].price);
        }
        if (step % 1000 == 0) {
            std::vector<std::int64_t> expected;
            for (const TimedEntry& t : reference) {
                expected.push_back(t.price);
            }
            ASSERT_EQ(prices(e), expected);
        }
    }
}

TEST(TimedEntries, ReleasesABurstOnceItExpired) {
    TimedEntries e;
    for (std::uint64_t t = 1; t <= 10000; ++t) {
        e.push(t, 0, 0);
    }
    const std::size_t burst = e.storage_bytes();
    e.expire(10000);
    EXPECT_TRUE(e.empty());
    EXPECT_LT(e.storage_bytes(), burst / 100);
}

}  // namespace
}  // namespace qx
