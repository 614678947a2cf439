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
    if (blocks_.empty() || blocks_.back().count == kBlockTrades) {
        blocks_.push_back(std::move(spare_));
        spare_ = Block{};
        Block& fresh = blocks_.back();
        fresh.count = 0;
        fresh.used = 0;
        if (fresh.room < kFirstRoom) {
            fresh.room = kFirstRoom;
            fresh.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(fresh.room);
        }
    }
    Block& block = blocks_.back();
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
    if (++dropped_ < blocks_.front().count) {
        return;
    }
    // Every entry of the first block is gone: it becomes the spare.
    spare_ = std::move(blocks_.front());
    blocks_.pop_front();
    dropped_ = 0;
}

void RecentTrades::clear() noexcept {
    if (!blocks_.empty()) {
        spare_ = std::move(blocks_.front());
    }
    blocks_.clear();
    size_ = 0;
    dropped_ = 0;
    newest_ = RecentTrade{};
}

RecentTrade RecentTrades::operator[](std::size_t i) const noexcept {
    const std::size_t position = dropped_ + i;
    const Block& block = blocks_[position / kBlockTrades];
    Decoder decoder(block);
    for (std::size_t k = 0; k < position % kBlockTrades; ++k) {
        decoder.next();
    }
    return decoder.next();
}

std::size_t RecentTrades::storage_bytes() const noexcept {
    std::size_t total = spare_.room;
    for (const Block& block : blocks_) {
        total += block.room;
    }
    return total;
}

}  // namespace qx
