// Bringing an exact 128-bit result back to 64 bits: inside the range unchanged, outside it
// clamped at the nearer signed limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/saturating.h"

namespace {

TEST(ClampToI64, KeepsInRangeValuesAndClampsAtTheLimits) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        qx::Int128 value;
        std::int64_t want;
    };
    const Case cases[] = {
        {0, 0},
        {-1, -1},
        {kMax, kMax},
        {kMin, kMin},
        {qx::Int128{kMax} + 1, kMax},
        {qx::Int128{kMin} - 1, kMin},
        {qx::widening_mul(kMax, kMax), kMax},
        {qx::widening_mul(kMin, kMax), kMin},
        {qx::kInt128Max, kMax},
        {qx::kInt128Min, kMin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qx::clamp_to_i64(c.value), c.want);
    }
    static_assert(qx::clamp_to_i64(qx::Int128{kMax} * 2) == kMax);
}

}  // namespace
