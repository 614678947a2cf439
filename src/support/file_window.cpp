/*
 * Clamps the capacity into 1..limit once. consume advances the view without moving bytes, and fill
 * packs the unconsumed bytes to the front before reading after them.
 */
#include "support/file_window.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qx::fs {

// Example: capacity 4096 with limit 100 gives 100. Limit 0 gives 1, but then at_limit() already
// holds, so fill returns at once.
FileWindow::FileWindow(const File& file, std::uint64_t limit, std::size_t capacity) noexcept
    : file_(file),
      capacity_(static_cast<std::size_t>(
          std::max<std::uint64_t>(1, std::min<std::uint64_t>(capacity, limit)))),
      limit_(limit) {}

void FileWindow::consume(std::size_t count) noexcept {
    count = std::min(count, held_);
    start_ += count;
    held_ -= count;
    offset_ += count;
    // An emptied window restarts at the front, so the next fill has nothing to move.
    if (held_ == 0) {
        start_ = 0;
    }
}

Status FileWindow::fill(std::size_t count) {
    count = std::min(count, capacity_);
    if (held_ >= count || at_limit()) {
        return {};
    }
    if (!data_) {
        data_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
    }
    if (start_ > 0) {
        std::memmove(data_.get(), data_.get() + start_, held_);
        start_ = 0;
    }
    while (held_ < count && !at_limit()) {
        const std::uint64_t room = std::min<std::uint64_t>(capacity_ - held_, limit_ - end());
        Result<std::size_t> n =
            file_.read_at(end(), data_.get() + held_, static_cast<std::size_t>(room));
        if (!n) {
            return Unexpected(std::move(n.error()));
        }
        if (*n == 0) {
            // end() now equals the limit, so at_limit() holds and later fills return at once.
            limit_ = end();  // the file ends before the limit
            break;
        }
        held_ += *n;
    }
    return {};
}

}  // namespace qx::fs
