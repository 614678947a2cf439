// Highest and lowest of the newest values against a literal scan of a bounded history, for
// several windows including 0 and 1, with many repeated values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

#include "core/bounded_history.h"
#include "core/sliding_extremes.h"

namespace qx {
namespace {

TEST(SlidingExtremes, MatchesAScanOfTheWindow) {
    std::mt19937_64 rng(17);
    for (std::size_t window : {0, 1, 2, 7, 4096}) {
        SlidingExtremes extremes(window);
        BoundedHistory<std::int64_t> history(window);
        std::int64_t walk = 0;
        for (int step = 0; step < 30000; ++step) {
            // A random walk with long trends and many repeats.
            walk += static_cast<std::int64_t>(rng() % 5) - 2;
            const std::int64_t value =
                step % 1000 == 0 ? std::numeric_limits<std::int64_t>::min() : walk;
            extremes.push(value);
            history.push(value);
            ASSERT_EQ(extremes.count(), history.size());
            if (history.empty()) {
                ASSERT_TRUE(extremes.empty());
                continue;
            }
            std::int64_t hi = history[0];
            std::int64_t lo = history[0];
            history.for_each([&](std::int64_t v) {
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            });
            ASSERT_EQ(extremes.highest(), hi) << "window " << window << " step " << step;
            ASSERT_EQ(extremes.lowest(), lo) << "window " << window << " step " << step;
        }
    }
}

TEST(SlidingExtremes, HoldsFewCandidatesForAWanderingPrice) {
    SlidingExtremes extremes(4096);
    std::mt19937_64 rng(2);
    for (int i = 0; i < 4096; ++i) {
        extremes.push(1000 + static_cast<std::int64_t>(rng() % 20));
    }
    // Candidates are distinct prices in order, so at most 20 per queue are held.
    EXPECT_LE(extremes.storage_bytes(), 2u * 64u * 16u);
}

}  // namespace
}  // namespace qx
