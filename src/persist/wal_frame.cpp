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
// A frame's prefix (the bytes before its checksum field) is hashed in two halves, while the
// chains of the two frames before it run.
constexpr std::size_t kPrefixHalf = kChecksumOffset / 2;
// Stands in for the prefix of a frame past the end, so the loops need no special case.
constexpr std::uint8_t kNoFrame[kChecksumOffset] = {};

// The frame after `frame` in [frame, end), or nullptr.
std::uint8_t* next_frame(std::uint8_t* frame, const std::uint8_t* end) noexcept {
    if (frame == nullptr) {
        return nullptr;
    }
    std::uint8_t* next = frame + kHeaderBytes + le::get<std::uint32_t>(frame + kLengthOffset);
    return next < end ? next : nullptr;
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
    // Each frame's checksum is its prefix hash continued over the previous checksum, the
    // reserved field and the payload: a chain of dependent multiplies that cannot start before
    // the frame before it is done. Two more chains ride along in the same loop, where the
    // multiplier would otherwise wait: the second half of the next frame's prefix and the first
    // half of the prefix of the frame after it.
    if (size == 0) {
        return previous;
    }
    const std::uint8_t* const end = frames + size;
    std::uint8_t* f = frames;
    std::uint8_t* f1 = next_frame(f, end);
    std::uint8_t* f2 = next_frame(f1, end);
    std::uint32_t prefix = fnv1a32_extend_zeros(fnv1a32(f, kChecksumOffset), 4);
    std::uint32_t half = fnv1a32(f1 != nullptr ? f1 : kNoFrame, kPrefixHalf);
    for (;;) {
        le::put<std::uint32_t>(f + kPreviousOffset, previous);
        std::uint32_t a = fnv1a32_extend(prefix, f + kPreviousOffset, 4);
        a = le::get<std::uint32_t>(f + kReservedOffset) == 0
                ? fnv1a32_extend_zeros(a, 4)
                : fnv1a32_extend(a, f + kReservedOffset, 4);
        const std::size_t n = le::get<std::uint32_t>(f + kLengthOffset);
        const std::uint8_t* x = f + kHeaderBytes;
        const std::uint8_t* y = (f1 != nullptr ? f1 : kNoFrame) + kPrefixHalf;
        const std::uint8_t* z = f2 != nullptr ? f2 : kNoFrame;
        std::uint32_t b = half;
        std::uint32_t c = kFnv1a32Offset;
        const std::size_t both = n < kPrefixHalf ? n : kPrefixHalf;
        for (std::size_t k = 0; k < both; ++k) {
            a = (a ^ x[k]) * kFnv1a32Prime;
            b = (b ^ y[k]) * kFnv1a32Prime;
            c = (c ^ z[k]) * kFnv1a32Prime;
        }
        a = fnv1a32_extend(a, x + both, n - both);
        for (std::size_t k = both; k < kPrefixHalf; ++k) {
            b = (b ^ y[k]) * kFnv1a32Prime;
            c = (c ^ z[k]) * kFnv1a32Prime;
        }
        le::put<std::uint32_t>(f + kChecksumOffset, a);
        previous = a;
        if (f1 == nullptr) {
            return previous;
        }
        f = f1;
        f1 = f2;
        f2 = next_frame(f2, end);
        prefix = fnv1a32_extend_zeros(b, 4);
        half = c;
    }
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
    const std::uint32_t prefix = fnv1a32_extend_zeros(fnv1a32(header, kChecksumOffset), 4);
    return fnv1a32_extend(prefix, header + kPreviousOffset, kHeaderBytes - kPreviousOffset);
}

std::uint32_t frame_checksum(std::span<const std::uint8_t> frame) noexcept {
    if (frame.size() < kHeaderBytes) {
        return 0;
    }
    const std::uint32_t h = header_hash(frame.data());
    return fnv1a32_extend(h, frame.data() + kHeaderBytes, frame.size() - kHeaderBytes);
}

}  // namespace qx::persist::wal
