// Reading unsigned decimal numbers written as text: configuration values, environment settings
// and the numbers in segment file names all share this one reader.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace qx {

// The value of `text` when it is one optional leading '+' followed by at least one decimal digit
// and nothing else (leading zeros allowed, no white space, no sign '-'), and the value is at most
// `max`; nullopt otherwise, overflow of 64 bits included.
std::optional<std::uint64_t> parse_unsigned_decimal(
    std::string_view text, std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) noexcept;

}  // namespace qx
