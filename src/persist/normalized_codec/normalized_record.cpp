/*
 * Writes a record input in the QXNE layout and converts between the owned record and the
 * market-data model's trade and book types. encode_into checks the lengths, resizes the output and
 * lets write_encoded fill every byte. The from_ and to_ functions copy fields one to one; a trade
 * maps its aggressor to side and leaves level and action at their defaults.
 */
#include "persist/normalized_codec/normalized_record.h"

#include <cstring>

#include "support/little_endian.h"

namespace qx::persist {

// The caller must supply encoded_size() writable bytes. Lengths are narrowed to 16 bits here
// without a check, which is why check_encodable must have accepted the record first.
void NormalizedMarketDataRecordInput::write_encoded(std::uint8_t* p) const noexcept {
    const bool book = kind == NormalizedMarketDataKind::BookUpdate;
    std::memcpy(p, "QXNE", 4);
    le::put<std::uint16_t>(p + 4, kNormalizedRecordVersion);
    p[6] = static_cast<unsigned char>(kind);
    p[7] = 0;
    le::put<std::uint16_t>(p + 8, static_cast<std::uint16_t>(venue.size()));
    le::put<std::uint16_t>(p + 10, static_cast<std::uint16_t>(symbol.size()));
    // Side is written plus one, so 0 never names a side; the decoder reads 1 as Bid and 2 as Ask.
    p[12] = static_cast<unsigned char>(static_cast<unsigned>(side) + 1u);
    // Trades write 0 for both action and level, and the decoder requires the 0 at offset 13 for a
    // trade.
    p[13] = book ? static_cast<unsigned char>(static_cast<unsigned>(action) + 1u) : 0;
    le::put<std::uint16_t>(p + 14, book ? level : 0);
    le::put<std::int64_t>(p + 16, price);
    le::put<std::int64_t>(p + 24, size);
    le::put<std::uint32_t>(p + 32, quality_flags);
    // An empty view may have a null data pointer, and memcpy from null is undefined even for zero
    // bytes, so empty texts skip the copy.
    if (!venue.empty()) {
        std::memcpy(p + kNormalizedHeaderBytes, venue.data(), venue.size());
    }
    if (!symbol.empty()) {
        // The symbol starts right after the venue, at offset 36 plus the venue length.
        std::memcpy(p + kNormalizedHeaderBytes + venue.size(), symbol.data(), symbol.size());
    }
}

Expected<void, NormalizedMarketDataCodecError> NormalizedMarketDataRecordInput::encode_into(
    std::vector<std::uint8_t>& out) const {
    // The check runs before resize, which is what leaves `out` untouched on failure.
    if (auto ok = check_encodable(); !ok) {
        return ok;
    }
    // The size is 36 plus both lengths, e.g. venue "X" and symbol "BTC" give 40 bytes. Every byte
    // is then overwritten, so earlier contents never leak through.
    out.resize(static_cast<std::size_t>(encoded_size()));
    write_encoded(out.data());
    return {};
}

// A trade's aggressor becomes side. Level and action keep their defaults, matching what the
// decoder produces for a trade.
NormalizedMarketDataRecord NormalizedMarketDataRecord::from_trade(const TradePrint& trade,
                                                                  std::uint32_t quality_flags) {
    NormalizedMarketDataRecord r;
    r.kind = NormalizedMarketDataKind::Trade;
    r.quality_flags = quality_flags;
    r.venue = trade.symbol.venue;
    r.symbol = trade.symbol.symbol;
    r.price = trade.price;
    r.size = trade.size;
    r.sequence = trade.sequence;
    r.ts_exchange_ns = trade.ts_exchange_ns;
    r.ts_recv_ns = trade.ts_recv_ns;
    r.side = trade.aggressor;
    return r;
}

NormalizedMarketDataRecord NormalizedMarketDataRecord::from_book_update(
    const BookUpdate& update, std::uint32_t quality_flags) {
    NormalizedMarketDataRecord r;
    r.kind = NormalizedMarketDataKind::BookUpdate;
    r.quality_flags = quality_flags;
    r.venue = update.symbol.venue;
    r.symbol = update.symbol.symbol;
    r.price = update.price;
    r.size = update.size;
    r.sequence = update.sequence;
    r.ts_exchange_ns = update.ts_exchange_ns;
    r.ts_recv_ns = update.ts_recv_ns;
    r.side = update.side;
    r.level = update.level;
    r.action = update.action;
    return r;
}

// Level and action are dropped because a trade print has no place for them.
TradePrint NormalizedMarketDataRecord::to_trade_print() const {
    TradePrint t;
    t.symbol = SymbolId{venue, symbol};
    t.price = price;
    t.size = size;
    t.aggressor = side;
    t.sequence = sequence;
    t.ts_exchange_ns = ts_exchange_ns;
    t.ts_recv_ns = ts_recv_ns;
    return t;
}

BookUpdate NormalizedMarketDataRecord::to_book_update() const {
    BookUpdate u;
    u.symbol = SymbolId{venue, symbol};
    u.side = side;
    u.level = level;
    u.price = price;
    u.size = size;
    u.action = action;
    u.sequence = sequence;
    u.ts_exchange_ns = ts_exchange_ns;
    u.ts_recv_ns = ts_recv_ns;
    return u;
}

}  // namespace qx::persist
