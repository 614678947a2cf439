// The 64-bit wrapping helpers (support/wrapping.h) and the 128-bit ones (support/int128.h) may
// be included by one file, and each wraps at its own width.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/int128.h"
#include "support/wrapping.h"

namespace qx {
namespace {

TEST(Wrapping, BothHeadersTogetherAndEachWidthWraps) {
    constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
    static_assert(wrapping_add(max64, std::int64_t{1}) == std::numeric_limits<std::int64_t>::min());
    static_assert(wrapping_add(Int128{max64}, Int128{1}) == Int128{max64} + 1,
                  "the 128-bit sum does not wrap at 64 bits");
    static_assert(wrapping_add(kInt128Max, Int128{1}) == kInt128Min);
    static_assert(wrapping_add(kInt128Min, Int128{-1}) == kInt128Max);
    // A 128-bit accumulator fed the largest 64-bit products, as the notional sums are, wraps
    // on the fourth one.
    const Int128 product = widening_mul(max64, max64);
    Int128 sum = 0;
    for (int i = 0; i < 4; ++i) {
        sum = wrapping_add(sum, product);
    }
    EXPECT_TRUE(sum == static_cast<Int128>(static_cast<UInt128>(product) * 4u));
    EXPECT_TRUE(sum < 0);
}

}  // namespace
}  // namespace qx
