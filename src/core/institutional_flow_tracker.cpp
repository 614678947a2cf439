/*
 * Keeps the large-trade history and its running size total in step on each trade. At snapshot time
 * it derives the buy share and the crowding score from exact 128-bit buy and sell sums.
 */
#include "core/institutional_flow_tracker.h"

#include <algorithm>

#include "support/int128.h"
#include "support/saturating.h"

namespace qx {

void InstitutionalFlowTracker::on_trade(std::int64_t size, bool buy) {
    if (history_.window() == 0) {
        return;
    }
    // The dropped size must leave the total before push, because oldest() is exactly the entry
    // that push overwrites.
    if (history_.full()) {
        running_total_ = sat_sub(running_total_, history_.oldest().size);
    }
    history_.push({size, buy ? std::int64_t{1} : std::int64_t{-1}});
    running_total_ = sat_add(running_total_, size);
}

InstitutionalFlowSnapshot InstitutionalFlowTracker::snapshot() const {
    if (history_.empty()) {
        return {};
    }
    Int128 buy = 0;
    Int128 sell = 0;
    history_.for_each([&](const Entry& e) { (e.direction == 1 ? buy : sell) += e.size; });

    InstitutionalFlowSnapshot out;
    const Int128 volume = buy + sell;
    out.institutional_buy_ratio =
        volume > 0 ? static_cast<double>(buy) / static_cast<double>(volume) : 0.5;
    const Int128 imbalance = buy > sell ? buy - sell : sell - buy;
    // The running total is floored at 1 so an empty or non-positive total never divides by zero.
    // For example, buy 300, sell 100 and a total of 400 give 200 / 400 = 0.5.
    out.crowding_score = static_cast<double>(imbalance) /
                         static_cast<double>(std::max<std::int64_t>(running_total_, 1));
    return out;
}

}  // namespace qx
