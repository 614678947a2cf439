// The open-addressing map against std::unordered_map under random inserts and erases (the
// backward-shift erase must keep every entry reachable), and its slot walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "support/open_hash_map.h"

namespace qx {
namespace {

TEST(OpenHashMap, MatchesReferenceUnderRandomInsertsAndErases) {
    std::mt19937_64 rng(7);
    OpenHashMap<std::int64_t, std::int64_t> map;
    std::unordered_map<std::int64_t, std::int64_t> reference;
    // Few distinct keys so that long probe runs form and erases shift entries across them.
    std::uniform_int_distribution<std::int64_t> key(-300, 300);
    for (int step = 0; step < 200000; ++step) {
        const std::int64_t k = key(rng) * 4096;  // multiples collide more in the low bits
        if (rng() % 3 == 0) {
            EXPECT_EQ(map.erase(k), reference.erase(k) == 1);
        } else {
            auto [value, inserted] = map.try_emplace(k);
            EXPECT_EQ(inserted, reference.count(k) == 0);
            *value += step;
            reference[k] += step;
        }
        ASSERT_EQ(map.size(), reference.size());
        if (step % 997 == 0) {
            for (const auto& [k2, v2] : reference) {
                const std::int64_t* found = map.find(k2);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(*found, v2);
            }
            std::size_t walked = 0;
            map.for_each([&](std::int64_t k2, std::int64_t v2) {
                ++walked;
                EXPECT_EQ(reference.at(k2), v2);
            });
            EXPECT_EQ(walked, reference.size());
        }
    }
}

TEST(OpenHashMap, AllocatesNothingUntilTheFirstInsert) {
    OpenHashMap<std::int64_t, std::int64_t> map;
    EXPECT_EQ(map.storage_bytes(), 0u);
    EXPECT_EQ(map.find(5), nullptr);
    EXPECT_FALSE(map.erase(5));
    map.try_emplace(5);
    EXPECT_EQ(map.slot_count(), 8u);
}

}  // namespace
}  // namespace qx
