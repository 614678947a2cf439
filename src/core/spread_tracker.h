// Trading cost of recent trades measured against the mid at the time of each trade: the
// effective spread of the newest trade, the realised spread of an earlier trade, and the
// average half-spread cost, all in basis points of the mid (integers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

// One trade: its price and the integer mid of the book when it arrived.
struct SpreadSample {
    std::int64_t price = 0;
    std::int64_t mid = 0;
};

class SpreadTracker {
  public:
    explicit SpreadTracker(std::size_t window) : samples_(window) {}

    // Records a trade. The exchange timestamp is accepted for the caller's convenience but not
    // kept: no reading depends on it.
    void on_trade(std::int64_t price, std::int64_t mid, std::uint64_t ts_exchange_ns);

    // effective_spread_bps(price, mid) of the newest trade; 0 with no trades or a mid of 0.
    // Constant time.
    std::int64_t last_effective_spread_bps() const noexcept;

    // For the trade `lag` trades before the newest: its effective spread minus the move of the
    // newest mid away from its mid (both in basis points of its mid), never below 0. 0 when
    // fewer than lag + 1 trades are held or that trade's mid is 0. Constant time.
    std::int64_t realised_spread_bps(std::uint32_t lag) const noexcept;

    // Mean over the newest min(count, held) trades of half their effective spread (truncated);
    // trades with a mid of 0 count as 0. 0 when count or the history is 0.
    std::int64_t average_half_spread_cost_bps(std::uint32_t count) const noexcept;

    std::size_t size() const noexcept { return samples_.size(); }
    std::size_t storage_bytes() const noexcept { return samples_.storage_bytes(); }

  private:
    BoundedHistory<SpreadSample> samples_;
};

}  // namespace qx
