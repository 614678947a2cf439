// Two's-complement wrapping arithmetic on signed 64-bit values: the plain machine result, with
// overflow defined instead of undefined. Used where running sums carry no overflow guard. The
// 128-bit forms (notional sums) live with the 128-bit types in support/int128.h, included here,
// so a file may include both headers.
#pragma once

#include <cstdint>

#include "support/int128.h"

namespace qx {

constexpr std::int64_t wrapping_add(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

constexpr std::int64_t wrapping_sub(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

constexpr std::int64_t wrapping_neg(std::int64_t a) noexcept {
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
}

constexpr std::int64_t wrapping_mul(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

}  // namespace qx
