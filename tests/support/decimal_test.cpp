/*
 * Table test of parse_unsigned_decimal(text, max). Valid text is one optional plus followed only
 * by decimal digits, and leading zeros are allowed. The result is nullopt for empty text, a bare
 * or doubled plus, a minus, spaces, hex, a point, any other character, or a value above max.
 * Exceeding 2^64 - 1 also gives nullopt, and a max of 0 still accepts "0".
 */
#include "support/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace qx {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

TEST(ParseUnsignedDecimal, ReadsOptionalPlusAndDigitsUpToTheLimit) {
    struct Case {
        std::string_view text;
        std::uint64_t max;
        std::optional<std::uint64_t> want;
    };
    const Case cases[] = {
        {"0", kU64Max, 0},
        {"42", kU64Max, 42},
        {"+42", kU64Max, 42},
        {"000000000042", kU64Max, 42},
        {"18446744073709551615", kU64Max, kU64Max},
        {"18446744073709551616", kU64Max, std::nullopt},  // one past 64 bits
        {"99999999999999999999", kU64Max, std::nullopt},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", 4294967295u, std::nullopt},
        {"5", 5, 5},
        {"6", 5, std::nullopt},
        {"7", 5, std::nullopt},  // a digit above a limit below 10
        {"0", 0, 0},
        {"1", 0, std::nullopt},
        {"", kU64Max, std::nullopt},
        {"+", kU64Max, std::nullopt},
        {"++1", kU64Max, std::nullopt},
        {"-1", kU64Max, std::nullopt},
        {" 1", kU64Max, std::nullopt},
        {"1 ", kU64Max, std::nullopt},
        {"1a", kU64Max, std::nullopt},
        {"0x10", kU64Max, std::nullopt},
        {"1.0", kU64Max, std::nullopt},
    };
    for (const Case& c : cases) {
        // The text and the limit are printed with each failure so the row can be identified.
        EXPECT_EQ(parse_unsigned_decimal(c.text, c.max), c.want)
            << "'" << c.text << "' max " << c.max;
    }
}

}  // namespace
}  // namespace qx
