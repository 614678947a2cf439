/*
 * Serialises and parses the 80-byte header at the fixed little-endian offsets of its layout, and
 * computes both FNV-1a 64 checksums. The header checksum is taken from a fresh encoding of the
 * fields, so the stored header_checksum at bytes 72..79 never feeds into it.
 */
#include "execution_core/wal_record_header.h"

#include <cstring>

#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx::exec {

void encode_wal_header(const WalRecordHeader& h, unsigned char (&out)[kWalHeaderLen]) noexcept {
    // The magic is always written from the constant, whatever the header holds.
    std::memcpy(out, kWalMagic, sizeof(kWalMagic));
    le::put(out + 4, h.version);
    le::put(out + 6, h.kind);
    le::put(out + 8, h.header_len);
    le::put(out + 10, h.flags);
    le::put(out + 12, h.payload_len);
    le::put(out + 16, h.sequence);
    le::put(out + 24, h.aux_1);
    le::put(out + 32, h.aux_2);
    le::put(out + 40, h.aux_3);
    le::put(out + 48, h.aux_4);
    le::put(out + 56, h.prev_header_checksum);
    le::put(out + 64, h.payload_checksum);
    le::put(out + 72, h.header_checksum);
}

// Starts at offset 4: the magic is neither read nor checked here; decoding compares it before
// calling this.
WalRecordHeader read_wal_header_fields(const unsigned char* b) noexcept {
    WalRecordHeader h;
    h.version = le::get<std::uint16_t>(b + 4);
    h.kind = le::get<std::uint16_t>(b + 6);
    h.header_len = le::get<std::uint16_t>(b + 8);
    h.flags = le::get<std::uint16_t>(b + 10);
    h.payload_len = le::get<std::uint32_t>(b + 12);
    h.sequence = le::get<std::uint64_t>(b + 16);
    h.aux_1 = le::get<std::uint64_t>(b + 24);
    h.aux_2 = le::get<std::uint64_t>(b + 32);
    h.aux_3 = le::get<std::uint64_t>(b + 40);
    h.aux_4 = le::get<std::uint64_t>(b + 48);
    h.prev_header_checksum = le::get<std::uint64_t>(b + 56);
    h.payload_checksum = le::get<std::uint64_t>(b + 64);
    h.header_checksum = le::get<std::uint64_t>(b + 72);
    return h;
}

std::uint64_t compute_header_checksum(const WalRecordHeader& header) noexcept {
    unsigned char bytes[kWalHeaderLen];
    encode_wal_header(header, bytes);
    // Hashes bytes 0..71 only; encoding writes the stored header_checksum at 72, outside the
    // hashed range.
    return fnv1a64(bytes, kWalHeaderChecksumOffset);
}

std::uint64_t compute_payload_checksum(std::span<const std::uint8_t> payload) noexcept {
    return fnv1a64(payload.data(), payload.size());
}

}  // namespace qx::exec
