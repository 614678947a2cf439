#include "core/timed_entries.h"

#include <algorithm>

namespace qx {

namespace {
// Below this many slots a drained buffer is kept for reuse instead of being released.
constexpr std::size_t kKeptCapacity = 64;
}  // namespace

void TimedEntries::push(std::uint64_t time_ns, std::int64_t price, std::int64_t size) {
    if (empty()) {
        min_time_ = time_ns;
        in_order_ = true;
    } else {
        in_order_ = in_order_ && time_ns >= items_.back().time_ns;
        min_time_ = std::min(min_time_, time_ns);
    }
    items_.push_back(TimedEntry{time_ns, price, size});
}

void TimedEntries::expire(std::uint64_t cutoff_ns) {
    if (empty() || min_time_ > cutoff_ns) {
        return;
    }
    if (in_order_) {
        while (head_ < items_.size() && items_[head_].time_ns <= cutoff_ns) {
            ++head_;
        }
        if (head_ < items_.size()) {
            min_time_ = items_[head_].time_ns;
        }
    } else {
        // Out of time order: keep the survivors in arrival order and see whether they are back
        // in time order.
        std::size_t kept = 0;
        bool ordered = true;
        std::uint64_t smallest = 0;
        for (std::size_t i = head_; i < items_.size(); ++i) {
            const TimedEntry& e = items_[i];
            if (e.time_ns <= cutoff_ns) {
                continue;
            }
            if (kept != 0) {
                ordered = ordered && e.time_ns >= items_[kept - 1].time_ns;
                smallest = std::min(smallest, e.time_ns);
            } else {
                smallest = e.time_ns;
            }
            items_[kept++] = e;
        }
        items_.resize(kept);
        head_ = 0;
        in_order_ = ordered;
        min_time_ = smallest;
    }
    compact();
}

void TimedEntries::compact() {
    const std::size_t live = size();
    if (live == 0) {
        items_.clear();
        head_ = 0;
    } else if (head_ >= 32 && head_ >= live) {
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    // Release the memory of a burst once most of it has expired.
    if (items_.capacity() > kKeptCapacity && items_.size() * 4 < items_.capacity()) {
        items_.shrink_to_fit();
    }
}

}  // namespace qx
