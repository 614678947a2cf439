// The bounded list of a session's most recent trades, oldest first. A full list drops its
// oldest entry for every trade pushed.
//
// The list is long (100,000 trades by default) and read only when an interval candle is asked
// for, so it is kept compact rather than as 24-byte records: trades are stored in blocks of
// kBlockTrades, each block holding its first trade whole and every later one as the
// differences from the one before it (price, exchange time) and its size, each as a zigzag
// variable-length integer - typically 4 to 8 bytes a trade. Differences wrap like unsigned
// arithmetic, so any values round-trip exactly. Blocks live in a ring of slots that keep their
// storage: the oldest entries are dropped by skipping them in the first block, a block whose
// entries are all dropped frees its slot for the next block to be filled, and so a full list
// in steady state allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

struct RecentTrade {
    std::int64_t price = 0;
    std::int64_t size = 0;
    std::uint64_t ts_exchange_ns = 0;

    friend bool operator==(const RecentTrade&, const RecentTrade&) = default;
};

class RecentTrades {
  public:
    static constexpr std::size_t kDefaultCapacity = 100000;
    static constexpr std::size_t kBlockTrades = 128;

    RecentTrades() = default;
    // A capacity of 0 is taken as 1: the list always keeps at least the newest trade.
    explicit RecentTrades(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void push(const RecentTrade& trade);
    // Empties the list; the storage is kept for the next session.
    void clear() noexcept;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    // The i-th entry from the oldest, i < size(); decodes up to one block.
    RecentTrade operator[](std::size_t i) const noexcept;
    const RecentTrade& newest() const noexcept { return newest_; }
    // Bytes of trade storage held (every slot's, used or not).
    std::size_t storage_bytes() const noexcept;

    // Calls f(entry) for every entry from the oldest to the newest.
    template <typename F>
    void for_each(F&& f) const {
        std::size_t skip = dropped_;
        for (std::size_t b = 0; b < blocks_; ++b) {
            const Block& block = block_at(b);
            Decoder decoder(block);
            for (std::uint32_t k = 0; k < block.count; ++k) {
                const RecentTrade& t = decoder.next();
                if (skip > 0) {
                    --skip;
                    continue;
                }
                f(t);
            }
        }
    }

  private:
    struct Block {
        std::uint32_t count = 0;
        std::uint32_t used = 0;                 // bytes written
        std::uint32_t room = 0;                 // bytes allocated
        std::unique_ptr<std::uint8_t[]> bytes;  // the first trade whole, then differences
    };

    // Reads a block's trades in order.
    class Decoder {
      public:
        explicit Decoder(const Block& block) noexcept : in_(block.bytes.get()) {}
        const RecentTrade& next() noexcept;

      private:
        const std::uint8_t* in_;
        RecentTrade last_;
    };

    // The b-th block in use, b < blocks_.
    const Block& block_at(std::size_t b) const noexcept { return ring_[ring_index(b)]; }
    Block& slot(std::size_t b) noexcept { return ring_[ring_index(b)]; }
    std::size_t ring_index(std::size_t b) const noexcept {
        const std::size_t i = head_ + b;
        return i < ring_.size() ? i : i - ring_.size();
    }
    void drop_oldest() noexcept;
    // Makes room for one more trade at the end of the newest block, starting a block when it
    // is full.
    Block& block_for_next();

    std::size_t capacity_ = kDefaultCapacity;
    std::size_t size_ = 0;
    std::size_t dropped_ = 0;  // entries of the first block already dropped
    std::vector<Block> ring_;  // slots; the blocks in use start at head_
    std::size_t head_ = 0;
    std::size_t blocks_ = 0;  // blocks in use
    RecentTrade newest_;
};

}  // namespace qx
