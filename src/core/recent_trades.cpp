#include "core/recent_trades.h"

#include <utility>

#include "support/varint.h"

namespace qx {
namespace {

std::uint64_t minus(std::uint64_t a, std::uint64_t b) noexcept {
    return a - b;  // wraps: the reader adds it back with the same wrap
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t buffer[varint::kMaxBytes];
    std::uint8_t* end = varint::put(buffer, value);
    out.insert(out.end(), buffer, end);
}

// Bytes a trade takes in a steady market (small price steps, times microseconds apart): a new
// block reserves room for that many, growing only when its trades differ more.
constexpr std::size_t kTypicalBytes = 6;

std::uint64_t bits(std::int64_t v) noexcept {
    return static_cast<std::uint64_t>(v);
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

void RecentTrades::push(const RecentTrade& trade) {
    if (blocks_.empty() || blocks_.back().count == kBlockTrades) {
        spare_.count = 0;
        spare_.bytes.clear();
        spare_.bytes.reserve(kBlockTrades * kTypicalBytes);
        blocks_.push_back(std::move(spare_));
        spare_ = Block{};
    }
    Block& block = blocks_.back();
    const RecentTrade previous = block.count == 0 ? RecentTrade{} : newest_;
    put(block.bytes,
        varint::zigzag(static_cast<std::int64_t>(minus(bits(trade.price), bits(previous.price)))));
    put(block.bytes, varint::zigzag(static_cast<std::int64_t>(
                         minus(trade.ts_exchange_ns, previous.ts_exchange_ns))));
    put(block.bytes, varint::zigzag(trade.size));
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
    std::size_t total = spare_.bytes.capacity();
    for (const Block& block : blocks_) {
        total += block.bytes.capacity();
    }
    return total;
}

}  // namespace qx
