/*
 * Tests CvdEnhancements, which takes per-bar delta, volume and price through on_bar and reports a
 * divergence flag, a delta-to-volume ratio within [-1, 1] and a z-score of the newest delta. Each
 * check builds a fresh tracker, replays bars oldest first and reads a snapshot. The divergence
 * cases show that only the oldest and newest held entries are compared, that at least three
 * entries are needed, and that the flag is false only when delta and price move strictly the same
 * way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/cvd_enhancements.h"

namespace qx {
namespace {

struct Trade {
    std::int64_t delta, volume, price;
};

// Returns the tracker itself rather than a snapshot, so tests can also read entry_count.
CvdEnhancements with_trades(std::size_t window, const std::vector<Trade>& trades) {
    CvdEnhancements c(window);
    for (const Trade& t : trades) {
        c.on_bar(t.delta, t.volume, t.price);
    }
    return c;
}

TEST(CvdEnhancements, Divergence) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        bool divergence;
    };
    // "both flat" is flagged because flat delta over flat price is neither a joint rise nor a
    // joint fall. The middle bar of the fourth-from-last case reverses the trend but is ignored.
    const Case cases[] = {
        {"delta falls, price rises", {{5, 5, 100}, {3, 3, 101}, {1, 1, 102}}, true},
        {"delta rises, price rises", {{1, 1, 100}, {3, 3, 101}, {5, 5, 102}}, false},
        {"delta falls, price falls", {{5, 5, 102}, {3, 3, 101}, {1, 1, 100}}, false},
        {"delta rises, price falls", {{1, 1, 102}, {3, 3, 101}, {5, 5, 100}}, true},
        {"both flat", {{2, 2, 100}, {9, 9, 90}, {2, 2, 100}}, true},
        {"only the oldest and newest entries count",
         {{5, 5, 100}, {-50, 50, 200}, {1, 1, 101}},
         true},
        {"two entries are not enough", {{5, 5, 100}, {1, 1, 102}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(with_trades(50, c.trades).snapshot().divergence_detected, c.divergence) << c.name;
    }
}

TEST(CvdEnhancements, RatioAndZscore) {
    const CvdEnhancementSnapshot empty = CvdEnhancements(50).snapshot();
    EXPECT_EQ(empty.delta_ratio, 0.0);
    EXPECT_EQ(empty.delta_zscore, 0.0);
    EXPECT_FALSE(empty.divergence_detected);

    // Deltas 1, 1, 1, 5 over sizes 10 each: ratio 8/40; mean 2, variance 3, z = 3 / sqrt 3.
    const CvdEnhancementSnapshot s =
        with_trades(50, {{1, 10, 100}, {1, 10, 100}, {1, 10, 100}, {5, 10, 100}}).snapshot();
    EXPECT_DOUBLE_EQ(s.delta_ratio, 0.2);
    // The 3 is the newest delta 5 minus the mean 2. The variance 3 is (1+1+1+9)/4, divided by the
    // count and not by count minus one.
    EXPECT_DOUBLE_EQ(s.delta_zscore, std::sqrt(3.0));

    struct Case {
        const char* name;
        std::vector<Trade> trades;
        double ratio;
    };
    // A delta larger than the volume clamps to ±1. A total volume that is zero or negative yields
    // 0 instead of a division.
    const Case cases[] = {
        {"clamped above", {{10, 5, 100}}, 1.0},
        {"clamped below", {{-10, 5, 100}}, -1.0},
        {"no volume", {{10, 0, 100}, {10, 0, 100}}, 0.0},
        {"negative volume", {{10, -5, 100}}, 0.0},
        {"one lot", {{-1, 1, 100}}, -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(with_trades(50, c.trades).snapshot().delta_ratio, c.ratio) << c.name;
    }

    // Two equal deltas have zero variance, so the z-score is reported as 0 rather than dividing by
    // zero.
    EXPECT_EQ(with_trades(50, {{4, 4, 1}, {4, 4, 1}}).snapshot().delta_zscore, 0.0)
        << "no variance";
}

TEST(CvdEnhancements, HostileValuesSaturate) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Sizes that would wrap to a negative sum keep a positive, saturated sum instead.
    const CvdEnhancementSnapshot s =
        with_trades(50, {{kMax, kMax, kMax}, {kMax, kMax, kMin}, {kMin, kMax, 0}}).snapshot();
    EXPECT_TRUE(std::isfinite(s.delta_ratio));
    EXPECT_TRUE(std::isfinite(s.delta_zscore));
    EXPECT_GE(s.delta_ratio, -1.0);
    EXPECT_LE(s.delta_ratio, 1.0);
    const CvdEnhancementSnapshot big =
        with_trades(50, {{kMax, kMax, 1}, {kMax, kMax, 1}}).snapshot();
    EXPECT_EQ(big.delta_ratio, 1.0);
}

TEST(CvdEnhancements, WindowKeepsNewestAndZeroIgnores) {
    // Window 3: the first trade (a falling delta) is dropped, leaving 1, 3, 5 over rising prices.
    const CvdEnhancements c = with_trades(3, {{9, 9, 99}, {1, 1, 100}, {3, 3, 101}, {5, 5, 102}});
    EXPECT_EQ(c.entry_count(), 3u);
    EXPECT_FALSE(c.snapshot().divergence_detected);
    EXPECT_DOUBLE_EQ(c.snapshot().delta_ratio, 1.0);

    // A window of 0 keeps no entries, so every field stays at its empty value.
    const CvdEnhancements ignoring = with_trades(0, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    EXPECT_EQ(ignoring.entry_count(), 0u);
    EXPECT_EQ(ignoring.snapshot().delta_ratio, 0.0);
}

}  // namespace
}  // namespace qx
