/*
 * Stores each trade's price and mid and computes every reading on demand through
 * effective_spread_bps; the timestamp argument is discarded.
 */
#include "core/spread_tracker.h"

#include "core/spread_bps.h"
#include "support/int128.h"
#include "support/saturating.h"

namespace qx {

void SpreadTracker::on_trade(std::int64_t price, std::int64_t mid, std::uint64_t) {
    samples_.push(SpreadSample{price, mid});
}

std::int64_t SpreadTracker::last_effective_spread_bps() const noexcept {
    if (samples_.empty()) {
        return 0;
    }
    const SpreadSample& last = samples_.back();
    return effective_spread_bps(last.price, last.mid);
}

std::int64_t SpreadTracker::realised_spread_bps(std::uint32_t lag) const noexcept {
    const std::size_t n = samples_.size();
    // The cast comes before adding 1, so the largest lag cannot wrap the bound to 0.
    if (n < static_cast<std::size_t>(lag) + 1) {
        return 0;
    }
    const SpreadSample& then = samples_[n - 1 - lag];
    if (then.mid == 0) {
        return 0;
    }
    // Then price 1005 at mid 1000 scores 100; a newest mid of 1002 moves 40; realised is 60.
    const std::int64_t mid_move = effective_spread_bps(samples_.back().mid, then.mid);
    const std::int64_t realised = sat_sub(effective_spread_bps(then.price, then.mid), mid_move);
    // A mid move larger than the effective spread gives 0, not a negative cost.
    return realised > 0 ? realised : 0;
}

std::int64_t SpreadTracker::average_half_spread_cost_bps(std::uint32_t count) const noexcept {
    const std::size_t n = samples_.size();
    const std::size_t k = count < n ? count : n;
    if (k == 0) {
        return 0;
    }
    // Each term fits in 64 bits but their sum may not; a 128-bit sum keeps the mean exact.
    Int128 sum = 0;
    // Each term is halved with truncation before summing, so an effective spread of 101 adds 50.
    samples_.for_each_newest(
        k, [&sum](const SpreadSample& s) { sum += effective_spread_bps(s.price, s.mid) / 2; });
    // The quotient is a mean of terms that each fit in 64 bits, so the cast back keeps its value.
    return static_cast<std::int64_t>(sum / static_cast<Int128>(k));
}

}  // namespace qx
