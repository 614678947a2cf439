// The bounded list of a session's most recent trades, oldest first: a bounded history (storage
// grows with the list until the bound and is then reused as a ring, so a push onto a full list
// overwrites the oldest entry without moving the others or allocating).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct RecentTrade {
    std::int64_t price = 0;
    std::int64_t size = 0;
    std::uint64_t ts_exchange_ns = 0;
};

class RecentTrades {
  public:
    static constexpr std::size_t kDefaultCapacity = 100000;

    RecentTrades() = default;
    // A capacity of 0 is taken as 1: the list always keeps at least the newest trade.
    explicit RecentTrades(std::size_t capacity) : items_(capacity == 0 ? 1 : capacity) {}

    void push(const RecentTrade& trade) { items_.push(trade); }
    // Empties the list; the storage is kept for the next session.
    void clear() noexcept { items_.clear(); }

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    std::size_t capacity() const noexcept { return items_.window(); }
    // The i-th entry from the oldest, i < size().
    const RecentTrade& operator[](std::size_t i) const noexcept { return items_[i]; }
    const RecentTrade& newest() const noexcept { return items_.back(); }

    // Calls f(entry) for every entry from the oldest to the newest.
    template <typename F>
    void for_each(F&& f) const {
        items_.for_each(f);
    }

  private:
    BoundedHistory<RecentTrade> items_{kDefaultCapacity};
};

}  // namespace qx
