// Direction and concentration of an instrument's large trades.
//
// The engine feeds only trades larger than the configured institutional size. The history
// holds the last `window` of them (size and direction, +1 buy, -1 sell); a window of 0 ignores
// input. A running total of the held sizes is kept alongside: it adds each new size and, when
// the history is full, subtracts the dropped entry's size, both saturating at the signed
// 64-bit limits (once saturated it no longer equals the exact sum; it is only the crowding
// score's scale).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct InstitutionalFlowSnapshot {
    double institutional_buy_ratio = 0.0;
    double crowding_score = 0.0;

    friend bool operator==(const InstitutionalFlowSnapshot&,
                           const InstitutionalFlowSnapshot&) = default;
};

class InstitutionalFlowTracker {
  public:
    explicit InstitutionalFlowTracker(std::size_t window) : history_(window) {}

    void on_trade(std::int64_t size, bool buy);

    // Buy share of the held volume (0.5 when buy + sell volume is not positive) and
    // |buy - sell| over the running total; both 0 with an empty history. The buy and sell sums
    // are exact (128-bit), so extreme sizes cannot overflow them.
    InstitutionalFlowSnapshot snapshot() const;

    std::int64_t running_total() const noexcept { return running_total_; }
    std::size_t size() const noexcept { return history_.size(); }
    std::size_t storage_bytes() const noexcept { return history_.storage_bytes(); }

  private:
    struct Entry {
        std::int64_t size;
        std::int64_t direction;  // +1 buy, -1 sell
    };

    BoundedHistory<Entry> history_;
    std::int64_t running_total_ = 0;
};

}  // namespace qx
