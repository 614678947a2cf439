/*
 * Formats numbers into strings with std::to_chars, whose output does not depend on the locale.
 * Doubles have three forms: the shortest round-trip digits in fixed notation, a fixed count of
 * decimals, and a literal that always shows a decimal point or an exponent. All three spell
 * non-finite values as NaN, inf or -inf. Each format_* function wraps its append_* counterpart in
 * a fresh string.
 */
#include "support/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace qx {
namespace {

bool append_non_finite(std::string& out, double value) {
    // The sign of a NaN is not written.
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

}  // namespace

void append_f64_shortest(std::string& out, double value) {
    if (append_non_finite(out, value)) {
        return;
    }
    // Fixed notation without a precision gives the shortest round-trip digits; the largest
    // double needs 309 integer digits and the smallest subnormal some 1075 fractional digits.
    std::array<char, 1100> buf;
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    // The buffer is sized for the longest possible fixed output, so to_chars cannot run out of
    // room and res.ptr marks the end.
    out.append(buf.data(), res.ptr);
}

std::string format_f64_shortest(double value) {
    std::string out;
    append_f64_shortest(out, value);
    return out;
}

void append_f64_fixed(std::string& out, double value, int decimals) {
    if (append_non_finite(out, value)) {
        return;
    }
    // A negative number of decimals is treated as 0.
    if (decimals < 0) {
        decimals = 0;
    }
    std::array<char, 1400> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, decimals);
    // When the requested decimals do not fit in 1400 characters, the shortest form is written
    // instead: 1.0 with 2000 decimals gives "1".
    if (res.ec == std::errc{}) {
        out.append(buf.data(), res.ptr);
    } else {
        append_f64_shortest(out, value);
    }
}

std::string format_f64_fixed(double value, int decimals) {
    std::string out;
    append_f64_fixed(out, value, decimals);
    return out;
}

void append_f64_literal(std::string& out, double value) {
    if (append_non_finite(out, value)) {
        return;
    }
    // signbit catches -0.0 as well, which becomes "-0.0".
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    if (value == 0) {
        out += "0.0";
        return;
    }
    // Scientific notation without a precision gives the shortest round-trip digits: d[.ddd]e±x.
    std::array<char, 32> buf;
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const std::size_t e_at = sci.find('e');
    // Holds the significant digits without the point; for 1.75e-06 this is "175".
    std::string digits(sci.substr(0, e_at));
    if (digits.size() > 1) {
        digits.erase(1, 1);  // the point
    }
    int exponent = 0;
    // std::from_chars does not accept a leading '+', so that character is skipped.
    std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    const int k = static_cast<int>(digits.size());
    // For 1.75e-06, k = 3 and n = -6 + 1 = -5.
    const int n = exponent + 1;  // the value is 0.digits * 10^n
    constexpr int kMaxPlain = 15;
    constexpr int kMinPlain = -4;
    // The digits end at or before the point, so zeros are padded and ".0" is added: 100 comes out
    // as "1e+02", giving digits "1", k 1, n 3 and the result "100.0".
    if (k <= n && n <= kMaxPlain) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= kMaxPlain) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out += '.';
        out.append(digits, static_cast<std::size_t>(n));
    } else if (kMinPlain < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // Every other value is written as d.ddde±XX with at least two exponent digits, so 1.75e-06
        // stays "1.75e-06" and 1e16 becomes "1e+16", with no ".0".
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        const int e = n - 1;
        out += e < 0 ? "e-" : "e+";
        const int magnitude = e < 0 ? -e : e;
        if (magnitude < 10) {
            out += '0';
        }
        append_i64(out, magnitude);
    }
}

void append_i64(std::string& out, std::int64_t value) {
    std::array<char, 24> buf;
    // 24 characters hold the longest int64, 20 characters including the sign.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), res.ptr);
}

void append_u64(std::string& out, std::uint64_t value) {
    std::array<char, 24> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), res.ptr);
}

}  // namespace qx
