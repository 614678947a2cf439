// Book upserts remembered for a short time: (system time, price, size) in arrival order, from
// which every entry whose time is at or before a cutoff can be dropped.
//
// While the times arrive in non-decreasing order (the normal case) the expired entries are a
// prefix and dropping them is amortised constant work. If the clock steps back, an entry may
// expire before older ones; the entries are then filtered one by one whenever the smallest time
// held is at or before the cutoff, until they are in time order again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

struct TimedEntry {
    std::uint64_t time_ns = 0;
    std::int64_t price = 0;
    std::int64_t size = 0;
};

class TimedEntries {
  public:
    void push(std::uint64_t time_ns, std::int64_t price, std::int64_t size);
    // Drops every entry whose time is <= cutoff_ns.
    void expire(std::uint64_t cutoff_ns);

    std::size_t size() const noexcept { return items_.size() - head_; }
    bool empty() const noexcept { return size() == 0; }
    // The i-th newest entry (0 = the newest), i < size().
    const TimedEntry& newest(std::size_t i) const noexcept { return items_[items_.size() - 1 - i]; }

    // Calls f(entry) for every entry, oldest first.
    template <typename F>
    void for_each(F&& f) const {
        for (std::size_t i = head_; i < items_.size(); ++i) {
            f(items_[i]);
        }
    }

    std::size_t storage_bytes() const noexcept { return items_.capacity() * sizeof(TimedEntry); }

  private:
    void compact();

    std::vector<TimedEntry> items_;  // live entries are items_[head_..]
    std::size_t head_ = 0;
    std::uint64_t min_time_ = 0;  // smallest time among the live entries
    bool in_order_ = true;        // live entries have non-decreasing times
};

}  // namespace qx
