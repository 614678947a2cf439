/*
 * Checks that the batched fnv1a64_many, given four pointer-and-length pairs, writes into each slot
 * the same hash that fnv1a64 gives for that range alone. The length sets include all-empty, equal,
 * mixed and very uneven ranges.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fnv.h"

namespace qx {
namespace {

TEST(FnvMany, EqualsOneHashPerRangeWhateverTheLengths) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) {
        bytes.push_back(static_cast<char>((i * 131) ^ (i >> 3)));
    }
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::vector<std::vector<std::size_t>> length_sets = {
        {0, 0, 0, 0}, {238, 486, 486, 238}, {5, 0, 700, 3}, {1, 2, 3, 1999}, {80, 80, 80, 80}};
    for (const auto& lengths : length_sets) {
        // The starts differ so the ranges overlap without sharing a start. With base + 1 and
        // length 1999, the last range ends exactly at the 2000th byte.
        const unsigned char* data[4] = {base, base + 7, base + 100, base + 1};
        const std::size_t size[4] = {lengths[0], lengths[1], lengths[2], lengths[3]};
        std::uint64_t out[4] = {};
        fnv1a64_many(data, size, out);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out[k], fnv1a64(data[k], size[k])) << "range " << k << " of " << size[k];
        }
    }
}

}  // namespace
}  // namespace qx
