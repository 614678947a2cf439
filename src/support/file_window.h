// A bounded window onto the first `limit` bytes of an open file, for readers that walk a file
// from front to back without holding it whole: whatever the file's length, the memory used is
// the window's capacity (allocated on first use, never more than the limit).
//
// The window holds the file's bytes from offset() to end(). A reader looks at bytes(), drops
// what it has finished with (consume) and asks for more (fill); the bytes it has not consumed
// move to the front of the storage, so a record that straddles two reads is seen whole once it
// fits. A file that turns out shorter than the limit lowers the limit to its actual end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "support/fs.h"

namespace qx::fs {

class FileWindow {
  public:
    // `file` must outlive the window. A capacity of 0 is taken as 1.
    FileWindow(const File& file, std::uint64_t limit, std::size_t capacity) noexcept;

    std::span<const std::uint8_t> bytes() const noexcept { return {data_.get() + start_, held_}; }
    std::uint64_t offset() const noexcept { return offset_; }
    std::uint64_t end() const noexcept { return offset_ + held_; }
    std::uint64_t limit() const noexcept { return limit_; }
    // Whether the window runs to the limit: nothing more can be read.
    bool at_limit() const noexcept { return end() == limit_; }
    std::size_t capacity() const noexcept { return capacity_; }

    // Drops the first `count` bytes held (at most bytes().size()).
    void consume(std::size_t count) noexcept;
    // Reads on until the window holds `count` bytes (at most capacity()) or reaches the limit.
    // Each read takes as much as the storage has room for.
    Status fill(std::size_t count);

  private:
    const File& file_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_;
    std::size_t start_ = 0;  // where the held bytes begin in data_
    std::size_t held_ = 0;
    std::uint64_t offset_ = 0;  // file offset of the first held byte
    std::uint64_t limit_;
};

}  // namespace qx::fs
