// A growing table of fixed-size rows in blocks of kBlockRows: adding a row never moves the
// others (no copy of the whole table as it grows, no doubling slack), and a row is addressed by
// its 32-bit number. Rows given back are reused before the table grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

template <typename Row, std::size_t kBlockRows = 1024>
class ChunkedRows {
    static_assert((kBlockRows & (kBlockRows - 1)) == 0, "blocks hold a power of two rows");

  public:
    // The number of a new row holding `row` (a given-back number when there is one).
    std::uint32_t add(const Row& row) {
        if (!free_.empty()) {
            const std::uint32_t n = free_.back();
            free_.pop_back();
            (*this)[n] = row;
            return n;
        }
        if (count_ % kBlockRows == 0) {
            blocks_.push_back(std::make_unique_for_overwrite<Row[]>(kBlockRows));
        }
        const auto n = static_cast<std::uint32_t>(count_++);
        (*this)[n] = row;
        return n;
    }

    // Gives row `n` back for reuse; its contents are left as they are until then.
    void release(std::uint32_t n) { free_.push_back(n); }

    Row& operator[](std::uint32_t n) noexcept { return blocks_[n / kBlockRows][n % kBlockRows]; }
    const Row& operator[](std::uint32_t n) const noexcept {
        return blocks_[n / kBlockRows][n % kBlockRows];
    }

  private:
    std::vector<std::unique_ptr<Row[]>> blocks_;
    std::vector<std::uint32_t> free_;
    std::size_t count_ = 0;
};

}  // namespace qx
