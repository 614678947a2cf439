#include "persist/wal_frame.h"

#include <cstring>

#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx::persist::wal {
namespace {

constexpr std::size_t kChecksumOffset = 52;
constexpr std::size_t kLengthOffset = 48;
constexpr std::size_t kPreviousOffset = 56;
constexpr std::size_t kReservedOffset = 60;
// Frames whose independent part is hashed in one go before their chain is run.
constexpr std::size_t kChainGroup = 16;

// FNV-1a 32 of the bytes before the previous-checksum field, the checksum field taken as zeros.
std::uint32_t prefix_hash(const std::uint8_t* frame) noexcept {
    return fnv1a32_extend_zeros(fnv1a32(frame, kChecksumOffset), 4);
}

// The prefix hashes of `n` frames, four at a time.
void prefix_hashes(std::uint8_t* const* frames, std::size_t n, std::uint32_t* out) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t h[4] = {kFnv1a32Offset, kFnv1a32Offset, kFnv1a32Offset, kFnv1a32Offset};
        const unsigned char* const p[4] = {frames[i], frames[i + 1], frames[i + 2], frames[i + 3]};
        fnv1a32_extend4(h, p, kChecksumOffset);
        for (std::size_t k = 0; k < 4; ++k) {
            out[i + k] = fnv1a32_extend_zeros(h[k], 4);
        }
    }
    for (; i < n; ++i) {
        out[i] = prefix_hash(frames[i]);
    }
}

}  // namespace

void put_frame_header(std::uint8_t* h, const FrameHeader& f, std::uint32_t payload_len) noexcept {
    std::memcpy(h, "QXMW", 4);
    le::put<std::uint16_t>(h + 4, kFrameVersion);
    le::put<std::uint16_t>(h + 6, f.kind);
    le::put<std::uint64_t>(h + 8, f.wal_sequence);
    le::put<std::uint64_t>(h + 16, f.source_sequence_1);
    le::put<std::uint64_t>(h + 24, f.source_sequence_2);
    le::put<std::uint64_t>(h + 32, f.ts_exchange_ns);
    le::put<std::uint64_t>(h + 40, f.ts_recv_ns);
    le::put<std::uint32_t>(h + 48, payload_len);
    le::put<std::uint32_t>(h + kChecksumOffset, 0);
    le::put<std::uint32_t>(h + 56, f.previous_checksum);
    le::put<std::uint32_t>(h + 60, 0);
}

std::uint32_t chain_frames(std::uint8_t* frames, std::size_t size,
                           std::uint32_t previous) noexcept {
    std::size_t pos = 0;
    while (pos < size) {
        std::uint8_t* frame[kChainGroup];
        std::uint32_t prefix[kChainGroup];
        std::size_t n = 0;
        for (; n < kChainGroup && pos < size; ++n) {
            frame[n] = frames + pos;
            pos += kHeaderBytes + le::get<std::uint32_t>(frames + pos + kLengthOffset);
        }
        prefix_hashes(frame, n, prefix);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t* f = frame[i];
            le::put<std::uint32_t>(f + kPreviousOffset, previous);
            std::uint32_t h = fnv1a32_extend(prefix[i], f + kPreviousOffset, 4);
            h = le::get<std::uint32_t>(f + kReservedOffset) == 0
                    ? fnv1a32_extend_zeros(h, 4)
                    : fnv1a32_extend(h, f + kReservedOffset, 4);
            h = fnv1a32_extend(h, f + kHeaderBytes, le::get<std::uint32_t>(f + kLengthOffset));
            le::put<std::uint32_t>(f + kChecksumOffset, h);
            previous = h;
        }
    }
    return previous;
}

Result<std::uint32_t> append_encoded_frame(std::vector<std::uint8_t>& out,
                                           std::span<const std::uint8_t> payload,
                                           const FrameHeader& header) {
    if (payload.size() > kMaxPayloadBytes) {
        return Unexpected(Error::invalid_input("market-data WAL payload is too large"));
    }
    const std::size_t start = out.size();
    out.resize(start + kHeaderBytes + payload.size());
    std::uint8_t* frame = out.data() + start;
    put_frame_header(frame, header, static_cast<std::uint32_t>(payload.size()));
    if (!payload.empty()) {
        std::memcpy(frame + kHeaderBytes, payload.data(), payload.size());
    }
    // The checksum field is still zero here, so hashing the frame as it stands is the rule.
    const std::uint32_t checksum = fnv1a32(frame, kHeaderBytes + payload.size());
    le::put<std::uint32_t>(frame + kChecksumOffset, checksum);
    return checksum;
}

Status encode_market_data_wal_frame_into(std::vector<std::uint8_t>& out,
                                         std::span<const std::uint8_t> payload,
                                         const FrameHeader& header) {
    if (payload.size() > kMaxPayloadBytes) {
        return Unexpected(Error::invalid_input("market-data WAL payload is too large"));
    }
    out.clear();
    out.reserve(kHeaderBytes + payload.size());
    Result<std::uint32_t> r = append_encoded_frame(out, payload, header);
    if (!r) {
        return Unexpected(r.error());
    }
    return {};
}

StoredHeader decode_header(const std::uint8_t* h) noexcept {
    StoredHeader s;
    s.magic_ok = std::memcmp(h, "QXMW", 4) == 0;
    s.version = le::get<std::uint16_t>(h + 4);
    s.fields.kind = le::get<std::uint16_t>(h + 6);
    s.fields.wal_sequence = le::get<std::uint64_t>(h + 8);
    s.fields.source_sequence_1 = le::get<std::uint64_t>(h + 16);
    s.fields.source_sequence_2 = le::get<std::uint64_t>(h + 24);
    s.fields.ts_exchange_ns = le::get<std::uint64_t>(h + 32);
    s.fields.ts_recv_ns = le::get<std::uint64_t>(h + 40);
    s.payload_length = le::get<std::uint32_t>(h + 48);
    s.checksum = le::get<std::uint32_t>(h + kChecksumOffset);
    s.fields.previous_checksum = le::get<std::uint32_t>(h + 56);
    s.reserved = le::get<std::uint32_t>(h + 60);
    return s;
}

std::uint32_t header_hash(const std::uint8_t* header) noexcept {
    return fnv1a32_extend(prefix_hash(header), header + kPreviousOffset,
                          kHeaderBytes - kPreviousOffset);
}

std::uint32_t frame_checksum(std::span<const std::uint8_t> frame) noexcept {
    if (frame.size() < kHeaderBytes) {
        return 0;
    }
    const std::uint32_t h = header_hash(frame.data());
    return fnv1a32_extend(h, frame.data() + kHeaderBytes, frame.size() - kHeaderBytes);
}

}  // namespace qx::persist::wal
