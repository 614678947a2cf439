// The recent upserts keep only what can still be read: checked against keeping every upsert and
// filtering it literally, under clocks that step back, and for its constant size under a busy,
// steady clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/recent_upserts.h"

namespace qx {
namespace {

TEST(RecentUpserts, ReadsLikeKeepingEveryUpsert) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 rng(seed);
        RecentUpserts kept;
        std::vector<TimedEntry> all;
        std::uint64_t now = 1000000;
        std::size_t most_kept = 0;
        for (int step = 0; step < 50000; ++step) {
            // 70 % of steps move the clock forward by up to 299 ns, 27 % move it back by up to
            // 149, and 3 % move it back by up to 2999. The min keeps the clock from going below 0.
            const std::uint64_t r = rng() % 100;
            if (r < 70) {
                now += rng() % 300;  // the clock moves forward on average
            } else if (r < 97) {
                now -= std::min<std::uint64_t>(now, rng() % 150);
            } else {
                now -= std::min<std::uint64_t>(now, rng() % 3000);
            }
            if (rng() % 5 != 0) {
                // The price is the step, unique per push, and the size is its negation, so a
                // mismatch shows which entry was read.
                const auto price = static_cast<std::int64_t>(step);
                kept.push(now, price, -price);
                all.push_back(TimedEntry{now, price, -price});
            }
            // Entries at or before the cutoff, 300 ns behind the clock, are gone. Near zero the
            // cutoff clamps to 0.
            const std::uint64_t cutoff = now > 300 ? now - 300 : 0;
            kept.expire(cutoff);
            std::erase_if(all, [&](const TimedEntry& e) { return e.time_ns <= cutoff; });

            most_kept = std::max(most_kept, kept.size());
            const std::size_t readable = std::min<std::size_t>(all.size(), 6);
            // Only the newest six entries can be read, so both sides are capped at six before
            // comparing. newest(i) follows push order, not timestamps.
            ASSERT_EQ(std::min<std::size_t>(kept.size(), 6), readable) << "step " << step;
            for (std::size_t i = 0; i < readable; ++i) {
                ASSERT_EQ(kept.newest(i).price, all[all.size() - 1 - i].price) << "step " << step;
                ASSERT_EQ(kept.newest(i).size, all[all.size() - 1 - i].size);
            }
        }
        EXPECT_GT(most_kept, 6u) << "the clock never stepped back far enough to matter";
    }
}

TEST(RecentUpserts, SteadyClockKeepsOnlyTheNewestSix) {
    RecentUpserts kept;
    for (std::uint64_t t = 1; t <= 100000; ++t) {
        kept.push(t, static_cast<std::int64_t>(t), 1);
        // A cutoff of 0 expires nothing here, because every time is at least 1, so the cap of six
        // comes from the steady clock alone.
        kept.expire(0);
        ASSERT_LE(kept.size(), 6u);
    }
    EXPECT_EQ(kept.newest(0).price, 100000);
    EXPECT_EQ(kept.newest(5).price, 99995);
    EXPECT_LE(kept.storage_bytes(), 16u * 32u);
}

}  // namespace
}  // namespace qx
