// The fixed 80-byte header that starts every record of the order manager's write-ahead log,
// and its two FNV-1a 64 checksums. Layout, little-endian:
//   0 magic "QXWL" | 4 version u16 | 6 kind u16 | 8 header_len u16 | 10 flags u16
//   12 payload_len u32 | 16 sequence u64 | 24..55 aux_1..aux_4 u64
//   56 prev_header_checksum u64 | 64 payload_checksum u64 | 72 header_checksum u64
// The header checksum covers bytes 0..71, so it also protects the payload checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::exec {

// The position of a record in the log; consecutive records carry consecutive values.
using WalSequence = std::uint64_t;

inline constexpr std::size_t kWalHeaderLen = 80;
inline constexpr std::size_t kWalHeaderChecksumOffset = 72;
inline constexpr std::uint16_t kWalVersion = 1;
inline constexpr unsigned char kWalMagic[4] = {'Q', 'X', 'W', 'L'};
// Kinds 1-3 are commands, 4-6 events, 7-9 records readers skip; anything else is invalid.
inline constexpr std::uint16_t kWalMinKind = 1;
inline constexpr std::uint16_t kWalMaxKind = 9;

struct WalRecordHeader {
    std::uint16_t version = kWalVersion;
    std::uint16_t kind = 0;
    std::uint16_t header_len = static_cast<std::uint16_t>(kWalHeaderLen);
    std::uint16_t flags = 0;  // carried and checksummed, not interpreted
    std::uint32_t payload_len = 0;
    WalSequence sequence = 0;
    std::uint64_t aux_1 = 0;  // the four aux words belong to the writer
    std::uint64_t aux_2 = 0;
    std::uint64_t aux_3 = 0;
    std::uint64_t aux_4 = 0;
    std::uint64_t prev_header_checksum = 0;
    std::uint64_t payload_checksum = 0;
    std::uint64_t header_checksum = 0;

    friend bool operator==(const WalRecordHeader&, const WalRecordHeader&) = default;
};

// Writes the header's 80 bytes (magic first, the stored header_checksum last) into `out`.
void encode_wal_header(const WalRecordHeader& header, unsigned char (&out)[kWalHeaderLen]) noexcept;

// Reads the fields after the magic from 80 bytes; the caller has checked there are 80.
WalRecordHeader read_wal_header_fields(const unsigned char* bytes) noexcept;

// FNV-1a 64 over the first 72 header bytes as the fields would be encoded.
std::uint64_t compute_header_checksum(const WalRecordHeader& header) noexcept;

// FNV-1a 64 over a payload (the offset basis for an empty one).
std::uint64_t compute_payload_checksum(std::span<const std::uint8_t> payload) noexcept;

}  // namespace qx::exec
