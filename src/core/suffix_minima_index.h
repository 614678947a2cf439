// An index over a time-stamped log (records appended at the newest end, dropped at the oldest
// end) that answers "which is the newest record stamped before time t?" without walking the log.
//
// Timestamps are whatever the feed sent, so they need not increase. The answer is always a
// record whose timestamp is strictly below the timestamp of every later record (a "suffix
// minimum"): every later record is stamped at or after t, and the answer before t. The index
// keeps exactly those records, oldest first; their timestamps strictly increase along the
// index, so the answer is found by a search. Appending a record removes the indexed records
// stamped at or after it (amortised O(1)); dropping the oldest record of the log removes it
// from the front when it is indexed.
//
// Records are named by 32-bit record numbers that wrap; the owner turns a record number into
// a timestamp (`ts_of`) and must hold fewer than 2^32 records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx {

class SuffixMinimaIndex {
  public:
    // Indexes the record just appended to the log. `ts_of(record)` must answer for every
    // record still held by the log.
    template <typename TsOf>
    void on_append(std::uint32_t record, std::uint64_t ts, TsOf&& ts_of) {
        while (size() != 0 && ts_of(items_.back()) >= ts) {
            items_.pop_back();
        }
        items_.push_back(record);
    }

    // Forgets `record`, the oldest record of the log, which the log is dropping.
    void on_drop_oldest(std::uint32_t record) {
        if (size() == 0 || items_[head_] != record) {
            return;
        }
        ++head_;
        if (hint_ != 0) {
            --hint_;
        }
        // Reclaim the popped front once it is at least half of the storage (amortised O(1)).
        if (head_ * 2 >= items_.size()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    // The newest record of the log stamped strictly before `cutoff`, or nothing when every
    // record is stamped at or after it. Starts from the previous answer and gallops, so a
    // cutoff that moves a little between calls costs a few steps.
    template <typename TsOf>
    std::optional<std::uint32_t> newest_before(std::uint64_t cutoff, TsOf&& ts_of) const {
        const auto n = static_cast<std::ptrdiff_t>(size());
        if (n == 0) {
            return std::nullopt;
        }
        auto before = [&](std::ptrdiff_t p) {
            return ts_of(items_[head_ + static_cast<std::size_t>(p)]) < cutoff;
        };
        // Invariant once found: lo is -1 or a position stamped before the cutoff; hi is n or a
        // position stamped at or after it.
        std::ptrdiff_t lo;
        std::ptrdiff_t hi;
        const std::ptrdiff_t start = hint_ < size() ? static_cast<std::ptrdiff_t>(hint_) : n - 1;
        std::ptrdiff_t step = 1;
        if (before(start)) {
            lo = start;
            for (;;) {
                const std::ptrdiff_t next = lo + step;
                if (next >= n) {
                    hi = n;
                    break;
                }
                if (!before(next)) {
                    hi = next;
                    break;
                }
                lo = next;
                step *= 2;
            }
        } else {
            hi = start;
            for (;;) {
                const std::ptrdiff_t next = hi - step;
                if (next < 0) {
                    lo = -1;
                    break;
                }
                if (before(next)) {
                    lo = next;
                    break;
                }
                hi = next;
                step *= 2;
            }
        }
        while (hi - lo > 1) {
            const std::ptrdiff_t mid = lo + (hi - lo) / 2;
            if (before(mid)) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        hint_ = lo < 0 ? 0 : static_cast<std::size_t>(lo);
        if (lo < 0) {
            return std::nullopt;
        }
        return items_[head_ + static_cast<std::size_t>(lo)];
    }

    std::size_t size() const noexcept { return items_.size() - head_; }
    std::size_t storage_bytes() const noexcept { return items_.capacity() * sizeof(std::uint32_t); }

  private:
    std::vector<std::uint32_t> items_;  // indexed record numbers from position head_ on
    std::size_t head_ = 0;
    // Position (from the front) of the previous answer: where the next search starts. Only a
    // search hint, so a search on a const index may move it.
    mutable std::size_t hint_ = 0;
};

}  // namespace qx
