// The per-(side, price) records of the pattern detector against six plain maps kept exactly as
// the book and lifecycle facts are described, and the bounds on each fact.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "core/pattern_levels.h"

namespace qx {
namespace {

// Start of the simulated clock. The checks only read differences from it, and the bounds test
// stamps every update with it, so every lifetime there is 0.
constexpr std::uint64_t kT0 = 1700000000000000000ULL;

// Separate maps per fact, updated literally; no bounds (the test stays far below them).
struct Reference {
    // Indexed by side, 0 for bid and 1 for ask as the test maps them, with one entry per live
    // price.
    std::map<std::int64_t, std::int64_t> size[2];
    std::map<std::int64_t, std::uint64_t> time[2];
    // The size a price had before its latest upsert. A removal leaves it in place, so it outlives
    // the level.
    std::map<std::int64_t, std::int64_t> previous[2];
    std::map<std::pair<int, std::int64_t>, std::uint64_t> first_seen, last_update;
    std::map<std::pair<int, std::int64_t>, std::int64_t> largest;

    // Sizes below 1 remove the level and its lifecycle facts but keep the previous size.
    // Otherwise, if a level was live, its old size becomes the previous one.
    void update(int side, std::int64_t price, std::int64_t sz, std::uint64_t now) {
        const auto key = std::make_pair(side, price);
        if (sz < 1) {
            size[side].erase(price);
            time[side].erase(price);
            first_seen.erase(key);
            last_update.erase(key);
            largest.erase(key);
            return;
        }
        if (auto it = size[side].find(price); it != size[side].end()) {
            previous[side][price] = it->second;
        }
        size[side][price] = sz;
        time[side][price] = now;
        // The first sighting sticks until a removal, so a level that is removed and added again
        // starts a fresh lifetime.
        first_seen.try_emplace(key, now);
        last_update[key] = now;
        auto [it, inserted] = largest.try_emplace(key, 0);
        it->second = std::max(it->second, sz);
    }

    // A refill is a live level whose size equals its previous size, for example 7 and then 7 again
    // at one price.
    bool iceberg() const {
        for (int s = 0; s < 2; ++s) {
            for (const auto& [price, sz] : size[s]) {
                auto it = previous[s].find(price);
                if (sz >= 1 && it != previous[s].end() && it->second == sz) {
                    return true;
                }
            }
        }
        return false;
    }

    // A spoof candidate lived more than 0.1 s and under 2 s between its first sighting and its
    // latest update, and at some point was larger than 10000. For example, 20000 seen at T and
    // updated at T + 0.3 s qualifies, while a level of 9000 never does.
    bool spoofing() const {
        for (const auto& [key, first] : first_seen) {
            if (!last_update.count(key) || !largest.count(key)) {
                continue;
            }
            const std::uint64_t last = last_update.at(key);
            const std::uint64_t lived = last > first ? last - first : 0;
            if (lived >= 100000001 && lived < 2000000000 && largest.at(key) > 10000) {
                return true;
            }
        }
        return false;
    }
};

TEST(PatternLevels, MatchesSeparateMapsUnderRandomUpdates) {
    std::mt19937_64 rng(3);
    PatternLevels levels;
    Reference ref;
    std::uint64_t now = kT0;
    for (int step = 0; step < 50000; ++step) {
        // The step can be 0, so two updates may share a timestamp.
        now += rng() % 400000000;  // up to 0.4 s between updates
        const int side = static_cast<int>(rng() % 2);
        // Twelve prices a side keep revisits, refills and removals frequent.
        const auto price = static_cast<std::int64_t>(rng() % 12);
        // Few sizes so that repeats (icebergs) are common; sizes below 1 remove the level.
        static constexpr std::int64_t kSizes[] = {-5, 0, 1, 7, 9000, 10001, 20000};
        const std::int64_t size = kSizes[rng() % 7];
        const Side s = side == 0 ? Side::Bid : Side::Ask;
        if (size < 1) {
            levels.remove(s, price);
        } else {
            levels.upsert(s, price, size, now);
        }
        ref.update(side, price, size, now);

        ASSERT_EQ(levels.any_refilled(), ref.iceberg()) << "step " << step;
        ASSERT_EQ(levels.any_spoof_candidate(), ref.spoofing()) << "step " << step;
        const PatternLevelRecord* r = levels.find(s, price);
        const auto key = std::make_pair(side, price);
        const bool has_level = ref.size[side].count(price) != 0;
        const bool has_previous = ref.previous[side].count(price) != 0;
        // A record stays while only a previous size remains, so a removed price can still be
        // found.
        ASSERT_EQ(r != nullptr, has_level || has_previous);
        if (r == nullptr) {
            continue;
        }
        ASSERT_EQ(r->has(PatternLevelRecord::kLevel), has_level);
        ASSERT_EQ(r->has(PatternLevelRecord::kPrevious), has_previous);
        ASSERT_EQ(r->has(PatternLevelRecord::kLifecycle), ref.first_seen.count(key) != 0);
        if (has_level) {
            EXPECT_EQ(r->size, ref.size[side][price]);
            EXPECT_EQ(r->last_update_ns, ref.time[side][price]);
            EXPECT_EQ(r->first_seen_ns, ref.first_seen[key]);
            EXPECT_EQ(r->last_update_ns, ref.last_update[key]);
            EXPECT_EQ(r->largest_size, ref.largest[key]);
        }
        if (has_previous) {
            EXPECT_EQ(r->previous_size, ref.previous[side][price]);
        }
    }
}

TEST(PatternLevels, EachFactIsBounded) {
    PatternLevels levels;
    constexpr std::int64_t kPrices = 9000;
    for (std::int64_t p = 0; p < kPrices; ++p) {
        levels.upsert(Side::Bid, p, 5, kT0);
        levels.upsert(Side::Bid, p, 6, kT0);  // records a previous size
        // Asks are upserted once, so they never get a previous size, and the ask previous count
        // ends at 0.
        levels.upsert(Side::Ask, p, 5, kT0);
        // The price just quoted is never the one shed.
        ASSERT_NE(levels.find(Side::Bid, p), nullptr);
        ASSERT_TRUE(levels.find(Side::Bid, p)->has(PatternLevelRecord::kLevel));
        ASSERT_TRUE(levels.find(Side::Bid, p)->has(PatternLevelRecord::kPrevious));
        ASSERT_TRUE(levels.find(Side::Ask, p)->has(PatternLevelRecord::kLifecycle));
    }
    // Equality can hold only if the cap is at most the 9000 prices pushed, so these checks show
    // the cap was reached and then held.
    EXPECT_EQ(levels.level_count(Side::Bid), PatternLevels::kMaxPricesPerSide);
    EXPECT_EQ(levels.level_count(Side::Ask), PatternLevels::kMaxPricesPerSide);
    EXPECT_EQ(levels.previous_count(Side::Bid), PatternLevels::kMaxPricesPerSide);
    EXPECT_EQ(levels.previous_count(Side::Ask), 0u);
    // Lifecycles outlive the levels shed from the size maps, so their own bound applies.
    EXPECT_EQ(levels.lifecycle_count(), PatternLevels::kMaxLifecycles);

    // Removing every level leaves only the previous sizes.
    for (std::int64_t p = 0; p < kPrices; ++p) {
        levels.remove(Side::Bid, p);
        levels.remove(Side::Ask, p);
    }
    EXPECT_EQ(levels.level_count(Side::Bid), 0u);
    // Removal drops every lifecycle, but the bid previous sizes stay at the cap. With no live
    // level, nothing can count as refilled.
    EXPECT_EQ(levels.lifecycle_count(), 0u);
    EXPECT_EQ(levels.previous_count(Side::Bid), PatternLevels::kMaxPricesPerSide);
    EXPECT_FALSE(levels.any_refilled());
}

}  // namespace
}  // namespace qx
