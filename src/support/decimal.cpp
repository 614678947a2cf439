/*
 * Reads the digits one at a time and refuses any value above max before computing it.
 */
#include "support/decimal.h"

namespace qx {

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text,
                                                    std::uint64_t max) noexcept {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks value*10+digit <= max without overflowing: with max 255, value 25 and digit 6, 25
        // passes but 6 > 255-250 fails.
        if (value > max / 10 || digit > max - value * 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace qx
