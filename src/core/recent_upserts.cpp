#include "core/recent_upserts.h"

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
        std::erase_if(items_, [](const Item& item) { return item.covered_by >= kNewest; });
    }
    items_.push_back(Item{TimedEntry{time_ns, price, size}, 0});
}

void RecentUpserts::expire(std::uint64_t cutoff_ns) {
    std::erase_if(items_, [&](const Item& item) { return item.entry.time_ns <= cutoff_ns; });
    if (items_.capacity() > kKeptCapacity && items_.size() * 4 < items_.capacity()) {
        items_.shrink_to_fit();
    }
}

}  // namespace qx
