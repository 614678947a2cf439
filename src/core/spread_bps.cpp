/*
 * Both spreads share one doubled-bps helper with saturating products.
 */
#include "core/spread_bps.h"

#include <limits>

#include "support/saturating.h"

namespace qx {
namespace {

// (distance * 10000 * 2) / base with both products saturating; base != 0.
std::int64_t doubled_bps(std::int64_t distance, std::int64_t base) noexcept {
    const std::int64_t scaled = sat_mul(sat_mul(distance, 10000), 2);
    // Distance 5 against base 1000 gives 100000 / 1000 = 100.
    return sat_div(scaled, base);
}

}  // namespace

std::int64_t effective_spread_bps(std::int64_t price, std::int64_t mid) noexcept {
    if (mid == 0) {
        return 0;
    }
    return doubled_bps(sat_abs_diff(price, mid), mid);
}

double quoted_spread_bps(std::int64_t best_bid, std::int64_t best_ask) noexcept {
    // Requiring a positive bid keeps the divisor non-zero and the result non-negative.
    if (best_bid <= 0 || best_ask <= 0) {
        return 0.0;
    }
    return static_cast<double>(doubled_bps(sat_abs_diff(best_ask, best_bid), best_bid));
}

}  // namespace qx
