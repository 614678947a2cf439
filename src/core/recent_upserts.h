// The book upserts of the last 10 seconds as far as the pattern detector reads them: how many
// are live, up to six, and the six newest live ones.
//
// An upsert expires at the first book update whose cutoff (now - 10 s) reaches its time, and
// stays expired. So once six later upserts carry a time at or after an upsert's own time, that
// upsert can never again be among the six newest live ones: while it is live, those six are
// live too. Such upserts are not kept. With a clock that never steps back this keeps exactly
// the newest six (constant memory and work per update, however busy the book); after a step
// back it keeps whatever may still matter.
//
// Hence size() equals the number of live upserts while that number is below six, and is at
// least six otherwise; newest(i) is exact for i < min(size(), 6).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/timed_entries.h"

namespace qx {

class RecentUpserts {
  public:
    static constexpr std::size_t kNewest = 6;

    void push(std::uint64_t time_ns, std::int64_t price, std::int64_t size);
    // Drops every upsert whose time is <= cutoff_ns.
    void expire(std::uint64_t cutoff_ns);

    std::size_t size() const noexcept { return items_.size(); }
    // The i-th newest live upsert (0 = the newest), i < min(size(), 6).
    const TimedEntry& newest(std::size_t i) const noexcept {
        return items_[items_.size() - 1 - i].entry;
    }

    std::size_t storage_bytes() const noexcept { return items_.capacity() * sizeof(Item); }

  private:
    struct Item {
        TimedEntry entry;
        // Later upserts whose time is at or after this one's (capped use: at most kNewest).
        std::uint32_t covered_by = 0;
    };

    std::vector<Item> items_;  // arrival order
    bool in_order_ = true;     // items_ have non-decreasing times
};

}  // namespace qx
