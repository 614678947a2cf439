// Exact decimal numbers read from text, for inputs whose prices, sizes and times are written
// as decimals in their own units ("585.53" dollars, "34200.004241176" seconds): a value is
// multiplied by a scale and must come out a whole number, which is never rounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/int128.h"

namespace replay {

// A decimal: (-1 if negative) x digits x 10^exponent, at most 19 significant digits.
struct Decimal {
    std::uint64_t digits = 0;
    int exponent = 0;
    bool negative = false;
};

// Reads an optional sign, decimal digits, and an optional point followed by more digits (at
// least one digit in all; no exponent, no white space, no thousands separators). Zeros before
// the first and after the last significant digit are free; nullopt for anything else or more
// than 19 significant digits.
std::optional<Decimal> parse_decimal(std::string_view text);

enum class ScaleOutcome { Ok, NotWhole, OutOfRange };

// value x scale as an integer between `min` and `max`.
ScaleOutcome scale_decimal(const Decimal& value, const Decimal& scale, qx::Int128 min,
                           qx::Int128 max, qx::Int128& out);

// The decimal as text, for messages.
std::string decimal_text(const Decimal& value);

}  // namespace replay
