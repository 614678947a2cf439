#include "core/recent_trades.h"

#include "core/bounded_history.h"

namespace qx {

void RecentTrades::push(const RecentTrade& trade) {
    if (items_.size() < capacity_) {
        if (items_.size() == items_.capacity()) {
            items_.reserve(next_history_capacity(items_.size(), capacity_));
        }
        items_.push_back(trade);
        return;
    }
    items_[head_] = trade;
    ++head_;
    if (head_ == items_.size()) {
        head_ = 0;
    }
}

void RecentTrades::clear() noexcept {
    items_.clear();
    head_ = 0;
}

}  // namespace qx
