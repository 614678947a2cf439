#include "core/spread_bps.h"

#include <limits>

#include "support/saturating.h"

namespace qx {
namespace {

// (distance * 10000 * 2) / base with both products saturating; base != 0.
std::int64_t doubled_bps(std::int64_t distance, std::int64_t base) noexcept {
    const std::int64_t scaled = sat_mul(sat_mul(distance, 10000), 2);
    return sat_div(scaled, base);
}

}  // namespace

std::int64_t abs_diff_saturating(std::int64_t a, std::int64_t b) noexcept {
    // Subtracting the smaller from the larger keeps the true difference non-negative, so the
    // only possible overflow is upward and sat_sub clamps it to INT64_MAX.
    return a >= b ? sat_sub(a, b) : sat_sub(b, a);
}

std::int64_t effective_spread_bps(std::int64_t price, std::int64_t mid) noexcept {
    if (mid == 0) {
        return 0;
    }
    return doubled_bps(abs_diff_saturating(price, mid), mid);
}

double quoted_spread_bps(std::int64_t best_bid, std::int64_t best_ask) noexcept {
    if (best_bid <= 0 || best_ask <= 0) {
        return 0.0;
    }
    return static_cast<double>(doubled_bps(abs_diff_saturating(best_ask, best_bid), best_bid));
}

}  // namespace qx
