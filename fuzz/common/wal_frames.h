// Helps the write-ahead-log targets past the checksums. Bytes made up by a fuzzer almost never
// carry a valid frame checksum, so on their own they only reach the first integrity check; these
// helpers build frames from fuzzed fields and repair the checksum chain of fuzzed bytes, so the
// readers' later checks and the paths after a clean scan are reached as well.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "persist/normalized_codec/normalized_record.h"
#include "persist/wal_frame.h"
#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx_fuzz {

// Rewrites the previous-checksum and checksum fields of each complete frame in `bytes`, in
// order, so that the chain that starts at `chain` holds. Stops at the first frame without the
// magic or that runs past the end. Returns the chain value after the last frame repaired.
inline std::uint32_t repair_frame_chain(std::string& bytes, std::uint32_t chain) {
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    std::size_t off = 0;
    constexpr std::size_t kHeader = qx::persist::wal::kHeaderBytes;
    while (bytes.size() - off >= kHeader && bytes.compare(off, 4, "QXMW") == 0) {
        const std::uint64_t total = kHeader + qx::le::get<std::uint32_t>(p + off + 48);
        if (total > bytes.size() - off) {
            break;
        }
        qx::le::put<std::uint32_t>(p + off + 56, chain);
        std::uint32_t h = qx::fnv1a32_extend(qx::kFnv1a32Offset, p + off, 52);
        h = qx::fnv1a32_extend_zeros(h, 4);
        h = qx::fnv1a32_extend(h, p + off + 56, static_cast<std::size_t>(total) - 56);
        qx::le::put<std::uint32_t>(p + off + 52, h);
        chain = h;
        off += static_cast<std::size_t>(total);
    }
    return chain;
}

// A QXNE record whose fields come from `in`: kind, side, action, level, price, size, flags,
// venue and symbol. Side and action stay in range, so the record decodes.
inline std::vector<std::uint8_t> fuzzed_record(ByteReader& in, std::uint16_t kind) {
    qx::persist::NormalizedMarketDataRecordInput r;
    r.kind = kind == qx::persist::wal::kBookUpdateKind
                 ? qx::persist::NormalizedMarketDataKind::BookUpdate
                 : qx::persist::NormalizedMarketDataKind::Trade;
    const std::uint8_t sides = in.u8();
    r.side = (sides & 1) != 0 ? qx::Side::Ask : qx::Side::Bid;
    r.action = (sides & 2) != 0 ? qx::BookAction::Delete : qx::BookAction::Upsert;
    r.level = in.u16();
    r.price = in.i64();
    r.size = in.i64();
    r.quality_flags = in.u32();
    const std::string venue = in.short_text();
    const std::string symbol = in.short_text();
    r.venue = venue;
    r.symbol = symbol;
    std::vector<std::uint8_t> out;
    (void)r.encode_into(out);  // texts of at most 255 bytes always encode
    return out;
}

// Appends one frame with the given header fields and payload to `bytes` and returns its
// checksum (the next frame's previous checksum).
inline std::uint32_t append_frame(std::string& bytes, const qx::persist::wal::FrameHeader& header,
                                  std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> frame;
    if (!qx::persist::wal::encode_market_data_wal_frame_into(frame, payload, header)) {
        return header.previous_checksum;
    }
    bytes.append(reinterpret_cast<const char*>(frame.data()), frame.size());
    return qx::le::get<std::uint32_t>(frame.data() + 52);
}

}  // namespace qx_fuzz
