// Basis-point spreads in integer arithmetic, shared by the spread tracker and the trade path.
//
// Prices are not validated, so every step is guarded: differences and products saturate at the
// signed 64-bit limits and the divisions cannot trap.
#pragma once

#include <cstdint>

namespace qx {

// The distance of `price` from `mid` in basis points of the mid, doubled:
// (|price - mid| * 10000 * 2) / mid, each step saturating, the division truncating toward zero.
// A negative mid gives a negative result; a mid of 0 gives 0.
std::int64_t effective_spread_bps(std::int64_t price, std::int64_t mid) noexcept;

// The quoted spread in basis points of the best bid: (|ask - bid| * 10000 * 2) / bid with
// saturating products and a truncating division, as a double; 0 unless both prices are > 0.
double quoted_spread_bps(std::int64_t best_bid, std::int64_t best_ask) noexcept;

}  // namespace qx
