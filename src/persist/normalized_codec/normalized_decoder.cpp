/*
 * Turns QXNE bytes back into a NormalizedMarketDataRecord, checking every fixed header field
 * before any text is copied. decode_normalized_record returns the first check that fails as a
 * codec error. decode_normalized_wal_record calls it on a frame's payload and, only on success,
 * fills in the sequence and timestamps that the payload does not carry.
 */
#include "persist/normalized_codec/normalized_decoder.h"

#include <cstring>
#include <string_view>

#include "support/little_endian.h"
#include "support/utf8.h"

namespace qx::persist {
namespace {

// Builds the error return. `value` carries the offending number (the version, or the bad side or
// action byte) for the kinds that report one, and 0 otherwise.
Unexpected<NormalizedMarketDataCodecError> fail(NormalizedCodecErrorKind kind,
                                                std::uint16_t value = 0) {
    return Unexpected(NormalizedMarketDataCodecError{kind, value});
}

}  // namespace

NormalizedDecodeResult decode_normalized_record(std::span<const std::uint8_t> bytes,
                                                std::uint16_t wal_kind) {
    using K = NormalizedCodecErrorKind;
    // This must run first because every later check reads fixed offsets up to byte 35; a shorter
    // buffer would be read past its end.
    if (bytes.size() < kNormalizedHeaderBytes) {
        return fail(K::TruncatedHeader);
    }
    const std::uint8_t* p = bytes.data();
    if (std::memcmp(p, "QXNE", 4) != 0) {
        return fail(K::BadMagic);
    }
    const std::uint16_t version = le::get<std::uint16_t>(p + 4);
    if (version != kNormalizedRecordVersion) {
        return fail(K::UnsupportedVersion, version);
    }
    if (p[7] != 0) {
        return fail(K::ReservedNonzero);
    }
    const std::uint8_t kind = p[6];
    const bool known_kind =
        kind == static_cast<std::uint8_t>(NormalizedMarketDataKind::BookUpdate) ||
        kind == static_cast<std::uint8_t>(NormalizedMarketDataKind::Trade);
    // A kind byte other than 1 or 2 fails even when the frame kind equals it. A valid kind fails
    // when the frame says otherwise, e.g. a trade payload (2) inside a book-update frame (1).
    if (!known_kind || kind != wal_kind) {
        return fail(K::KindMismatch);
    }
    const bool book = kind == static_cast<std::uint8_t>(NormalizedMarketDataKind::BookUpdate);
    // The side is stored plus one, so 0 and anything above 2 are rejected. The value passed with
    // the error is the bad byte itself.
    if (p[12] != 1 && p[12] != 2) {
        return fail(K::BadSide, p[12]);
    }
    // A trade must carry 0 here, the value the encoder writes for trades; a book update must carry
    // 1 or 2.
    if (book ? (p[13] != 1 && p[13] != 2) : p[13] != 0) {
        return fail(K::BadBookAction, p[13]);
    }
    const std::uint16_t venue_len = le::get<std::uint16_t>(p + 8);
    const std::uint16_t symbol_len = le::get<std::uint16_t>(p + 10);
    // The exact size is only known once both lengths are read. Requiring equality rejects trailing
    // bytes as well as short buffers: venue 3 and symbol 7 need exactly 46 bytes.
    if (bytes.size() != normalized_record_size(venue_len, symbol_len)) {
        return fail(K::BadLength);
    }
    const std::string_view venue(reinterpret_cast<const char*>(p + kNormalizedHeaderBytes),
                                 venue_len);
    const std::string_view symbol(
        reinterpret_cast<const char*>(p + kNormalizedHeaderBytes + venue_len), symbol_len);
    if (!is_valid_utf8(venue) || !is_valid_utf8(symbol)) {
        return fail(K::NotUtf8);
    }
    NormalizedMarketDataRecord r;
    r.kind = static_cast<NormalizedMarketDataKind>(kind);
    r.quality_flags = le::get<std::uint32_t>(p + 32);
    r.venue = std::string(venue);
    r.symbol = std::string(symbol);
    r.price = le::get<std::int64_t>(p + 16);
    r.size = le::get<std::int64_t>(p + 24);
    r.side = p[12] == 1 ? Side::Bid : Side::Ask;
    // For a trade the level at offset 14 is neither checked nor read, so the record keeps level 0
    // and the default action.
    if (book) {
        r.level = le::get<std::uint16_t>(p + 14);
        r.action = p[13] == 1 ? BookAction::Upsert : BookAction::Delete;
    }
    return r;
}

NormalizedDecodeResult decode_normalized_wal_record(const wal::MarketDataWalRecord& record) {
    NormalizedDecodeResult r = decode_normalized_record(record.payload, record.kind);
    if (r) {
        // The event's sequence travels as the frame's source_sequence_1. On a decode failure the
        // error is returned without touching the frame fields.
        r->sequence = record.source_sequence_1;
        r->ts_exchange_ns = record.ts_exchange_ns;
        r->ts_recv_ns = record.ts_recv_ns;
    }
    return r;
}

}  // namespace qx::persist
