#include "core/recent_upserts.h"

#include <algorithm>

namespace qx {

namespace {
// Below this many slots the buffer is kept for reuse instead of being trimmed.
constexpr std::size_t kKeptCapacity = 16;
}  // namespace

void RecentUpserts::push(std::uint64_t time_ns, std::int64_t price, std::int64_t size) {
    bool any_covered = false;
    for (Item& item : items_) {
        if (item.entry.time_ns <= time_ns) {
            ++item.covered_by;
            any_covered = any_covered || item.covered_by >= kNewest;
        }
    }
    if (any_covered) {
        // Dropping entries keeps the others in order, so in_order_ stays true if it was.
        std::erase_if(items_, [](const Item& item) { return item.covered_by >= kNewest; });
    }
    in_order_ = items_.empty() || (in_order_ && items_.back().entry.time_ns <= time_ns);
    items_.push_back(Item{TimedEntry{time_ns, price, size}, 0});
}

void RecentUpserts::expire(std::uint64_t cutoff_ns) {
    // In time order the oldest entry comes first: nothing expires while it is past the cutoff
    // (the usual case).
    if (items_.empty() || (in_order_ && items_.front().entry.time_ns > cutoff_ns)) {
        return;
    }
    std::erase_if(items_, [&](const Item& item) { return item.entry.time_ns <= cutoff_ns; });
    in_order_ = std::is_sorted(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return a.entry.time_ns < b.entry.time_ns;
    });
    if (items_.capacity() > kKeptCapacity && items_.size() * 4 < items_.capacity()) {
        items_.shrink_to_fit();
    }
}

}  // namespace qx
