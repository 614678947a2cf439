// The text-keyed row index against a standard map over long seeded runs of inserts, erases and
// lookups on a small key set, so probe runs collide, wrap around the table and are shifted
// back by erases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/text_key_index.h"

namespace qx {
namespace {

TEST(TextKeyIndex, AgreesWithAStandardMap) {
    std::mt19937_64 rng(77);
    std::vector<std::string> keys_of_rows;  // row -> key text, as the caller's table
    std::unordered_map<std::string, std::uint32_t> model;
    TextKeyIndex index;
    const auto key_of = [&](std::uint32_t row) -> std::string_view { return keys_of_rows[row]; };

    for (int step = 0; step < 200'000; ++step) {
        const std::string key = "k" + std::to_string(rng() % 300);
        const auto found = index.find(key, key_of);
        const auto it = model.find(key);
        ASSERT_EQ(found, it == model.end() ? TextKeyIndex::kNone : it->second) << key;
        if (rng() % 2 == 0) {
            if (it == model.end()) {
                keys_of_rows.push_back(key);
                const auto row = static_cast<std::uint32_t>(keys_of_rows.size() - 1);
                index.insert(key, row);
                model.emplace(key, row);
            }
        } else {
            ASSERT_EQ(index.erase(key, key_of),
                      it == model.end() ? TextKeyIndex::kNone : it->second);
            model.erase(key);
        }
        ASSERT_EQ(index.size(), model.size());
    }
    std::size_t visited = 0;
    index.for_each([&](std::uint32_t row) {
        ASSERT_EQ(model.at(keys_of_rows[row]), row);
        ++visited;
    });
    EXPECT_EQ(visited, model.size());
}

}  // namespace
}  // namespace qx
