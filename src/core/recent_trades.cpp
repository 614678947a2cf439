#include "core/recent_trades.h"

#include <algorithm>
#include <utility>

#include "support/varint.h"

namespace qx {
namespace {

// Bytes a trade takes in a steady market (small price steps, times microseconds apart): a new
// block is allocated with room for that many, growing only when its trades differ more.
constexpr std::uint32_t kTypicalBytes = 6;
// The most one trade can take: three values of at most kMaxBytes each.
constexpr std::uint32_t kMostBytes = 3 * varint::kMaxBytes;
// A new block's room: typical trades fill it without growing it.
constexpr std::uint32_t kFirstRoom = RecentTrades::kBlockTrades * kTypicalBytes + kMostBytes;

std::uint64_t bits(std::int64_t v) noexcept {
    return static_cast<std::uint64_t>(v);
}

// The difference b - a of two 64-bit values, wrapping, as a zigzag code (small either way).
std::uint64_t difference(std::uint64_t a, std::uint64_t b) noexcept {
    return varint::zigzag(static_cast<std::int64_t>(b - a));
}

}  // namespace

const RecentTrade& RecentTrades::Decoder::next() noexcept {
    // The first trade is stored as differences from an all-zero trade.
    last_.price = static_cast<std::int64_t>(
        bits(last_.price) + static_cast<std::uint64_t>(varint::unzigzag(varint::get(in_))));
    last_.ts_exchange_ns += static_cast<std::uint64_t>(varint::unzigzag(varint::get(in_)));
    last_.size = varint::unzigzag(varint::get(in_));
    return last_;
}

RecentTrades::Block& RecentTrades::block_for_next() {
    if (blocks_ == 0 || block_at(blocks_ - 1).count == kBlockTrades) {
        if (blocks_ == ring_.size()) {  // every slot in use: a larger ring, blocks in order
            // The list never needs more blocks than a full list spread over a partly dropped
            // first block and a new last one.
            const std::size_t most = capacity_ / kBlockTrades + 2;
            std::vector<Block> larger(
                std::max(std::min(ring_.empty() ? 4 : 2 * ring_.size(), most), ring_.size() + 1));
            for (std::size_t k = 0; k < ring_.size(); ++k) {
                larger[k] = std::move(ring_[(head_ + k) % ring_.size()]);
            }
            ring_ = std::move(larger);
            head_ = 0;
        }
        ++blocks_;
        Block& fresh = slot(blocks_ - 1);
        fresh.count = 0;
        fresh.used = 0;
        if (fresh.room < kFirstRoom) {
            fresh.room = kFirstRoom;
            fresh.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(fresh.room);
        }
    }
    Block& block = slot(blocks_ - 1);
    if (block.room - block.used < kMostBytes) {
        const std::uint32_t room = block.room + block.room / 2;
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        std::copy(block.bytes.get(), block.bytes.get() + block.used, grown.get());
        block.bytes = std::move(grown);
        block.room = room;
    }
    return block;
}

void RecentTrades::push(const RecentTrade& trade) {
    Block& block = block_for_next();
    const RecentTrade previous = block.count == 0 ? RecentTrade{} : newest_;
    std::uint8_t* out = block.bytes.get() + block.used;
    out = varint::put(out, difference(bits(previous.price), bits(trade.price)));
    out = varint::put(out, difference(previous.ts_exchange_ns, trade.ts_exchange_ns));
    out = varint::put(out, varint::zigzag(trade.size));
    block.used = static_cast<std::uint32_t>(out - block.bytes.get());
    ++block.count;
    newest_ = trade;
    if (size_ == capacity_) {
        drop_oldest();
    } else {
        ++size_;
    }
}

void RecentTrades::drop_oldest() noexcept {
    if (++dropped_ < block_at(0).count) {
        return;
    }
    // Every entry of the first block is gone: its slot (and storage) is free for a new block.
    head_ = head_ + 1 == ring_.size() ? 0 : head_ + 1;
    --blocks_;
    dropped_ = 0;
}

void RecentTrades::clear() noexcept {
    head_ = 0;
    blocks_ = 0;
    size_ = 0;
    dropped_ = 0;
    newest_ = RecentTrade{};
}

RecentTrade RecentTrades::operator[](std::size_t i) const noexcept {
    const std::size_t position = dropped_ + i;
    Decoder decoder(block_at(position / kBlockTrades));
    for (std::size_t k = 0; k < position % kBlockTrades; ++k) {
        decoder.next();
    }
    return decoder.next();
}

std::size_t RecentTrades::storage_bytes() const noexcept {
    std::size_t total = 0;
    for (const Block& block : ring_) {
        total += block.room;
    }
    return total;
}

}  // namespace qx
