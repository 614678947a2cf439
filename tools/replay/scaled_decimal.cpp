/*
 * Parses decimal text into an exact digits-and-exponent form, scales it by another such decimal
 * into a bounded 128-bit integer without rounding, and renders it back as text for messages.
 * parse_decimal produces the Decimal values that scale_decimal and decimal_text take, and none of
 * the three keeps state.
 */
#include "replay/scaled_decimal.h"

namespace replay {
namespace {

// Any 19-digit number is below 10^19 and so fits in 64 unsigned bits, while a 20th digit could
// overflow `digits`.
constexpr int kMaxDigits = 19;

}  // namespace

std::optional<Decimal> parse_decimal(std::string_view text) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        d.negative = text[i] == '-';
        ++i;
    }
    int significant = 0;
    int pending_zeros = 0;  // zeros after the last non-zero digit, not yet taken in
    bool any_digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        any_digit = true;
        if (point) {
            --d.exponent;  // every fraction digit moves the point one place
        }
        // For "120.50" the digits 1 and 2 give 12 and the 0 waits. At 5 it is taken in (120, then
        // 1205). The final 0 stays pending, so the exponent ends at -2 + 1 = -1, which is 1205 x
        // 10^-1.
        if (c == '0') {
            if (significant > 0) {
                ++pending_zeros;  // leading zeros carry nothing
            }
            continue;
        }
        // Take the zeros in between, then the digit.
        if (significant + pending_zeros + 1 > kMaxDigits) {
            return std::nullopt;
        }
        for (; pending_zeros > 0; --pending_zeros) {
            d.digits *= 10;
            ++significant;
        }
        d.digits = d.digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
    }
    if (!any_digit) {
        return std::nullopt;
    }
    d.exponent += pending_zeros;  // trailing zeros stay out of the digits
    // Every zero, such as "0" or "-0.00", comes out as the same value: no sign and exponent 0.
    if (d.digits == 0) {
        d.exponent = 0;
        d.negative = false;
    }
    return d;
}

ScaleOutcome scale_decimal(const Decimal& value, const Decimal& scale, qx::Int128 min,
                           qx::Int128 max, qx::Int128& out) {
    // Both have at most 19 digits, so the product is below 10^38 < 2^127.
    qx::UInt128 m = static_cast<qx::UInt128>(value.digits) * scale.digits;
    // For example, 585.53 (58553, -2) times 10000 (1, 4, since trailing zeros stay in the
    // exponent) leaves exponent 2, so m becomes 5855300.
    int exponent = value.exponent + scale.exponent;
    // Each step removes a factor of ten, and a non-zero last digit means a fraction would remain.
    // Zero ends the loop and is whole at any exponent.
    for (; exponent < 0 && m != 0; ++exponent) {
        if (m % 10 != 0) {
            return ScaleOutcome::NotWhole;
        }
        m /= 10;
    }
    const qx::UInt128 limit = static_cast<qx::UInt128>(qx::kInt128Max);
    for (; exponent > 0 && m != 0; --exponent) {
        if (m > limit / 10) {
            return ScaleOutcome::OutOfRange;
        }
        m *= 10;
    }
    const qx::Int128 v =
        value.negative != scale.negative ? -static_cast<qx::Int128>(m) : static_cast<qx::Int128>(m);
    if (v < min || v > max) {
        return ScaleOutcome::OutOfRange;
    }
    out = v;
    return ScaleOutcome::Ok;
}

std::string decimal_text(const Decimal& value) {
    std::string digits = std::to_string(value.digits);
    if (value.exponent > 0) {
        digits.append(static_cast<std::size_t>(value.exponent), '0');
    } else if (value.exponent < 0) {
        const auto frac = static_cast<std::size_t>(-value.exponent);
        // For digits 5 and exponent -3, "5" is padded to "0005" so that "0.005" keeps a digit
        // before the point.
        if (digits.size() <= frac) {
            digits.insert(0, frac - digits.size() + 1, '0');
        }
        digits.insert(digits.size() - frac, ".");
    }
    return (value.negative ? "-" : "") + digits;
}

}  // namespace replay
