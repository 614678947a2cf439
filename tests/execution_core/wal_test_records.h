// Builds valid write-ahead-log records for tests, which then break chosen bytes on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "execution_core/wal_record_header.h"
#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx_test {

using Bytes = std::vector<std::uint8_t>;

// Byte offsets of the header fields a test may want to corrupt.
namespace wal_offset {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kKind = 6;
inline constexpr std::size_t kHeaderLen = 8;
inline constexpr std::size_t kFlags = 10;
inline constexpr std::size_t kPayloadLen = 12;
inline constexpr std::size_t kSequence = 16;
inline constexpr std::size_t kAux1 = 24;
inline constexpr std::size_t kAux4 = 48;
inline constexpr std::size_t kPrevChecksum = 56;
inline constexpr std::size_t kPayloadChecksum = 64;
inline constexpr std::size_t kHeaderChecksum = 72;
}  // namespace wal_offset

struct TestRecord {
    std::uint16_t kind = 1;
    qx::exec::WalSequence sequence = 1;
    std::string_view payload;
    std::uint16_t flags = 0;
    std::uint64_t aux = 0;  // written to all four aux words
    std::uint64_t prev_header_checksum = 0;
};

// Appends one valid record (both checksums correct) and returns its header checksum.
inline std::uint64_t append_record(Bytes& out, const TestRecord& r) {
    qx::exec::WalRecordHeader h;
    h.kind = r.kind;
    h.flags = r.flags;
    h.payload_len = static_cast<std::uint32_t>(r.payload.size());
    h.sequence = r.sequence;
    h.aux_1 = h.aux_2 = h.aux_3 = h.aux_4 = r.aux;
    h.prev_header_checksum = r.prev_header_checksum;
    h.payload_checksum = qx::exec::compute_payload_checksum(
        {reinterpret_cast<const std::uint8_t*>(r.payload.data()), r.payload.size()});
    h.header_checksum = qx::exec::compute_header_checksum(h);
    unsigned char header[qx::exec::kWalHeaderLen];
    qx::exec::encode_wal_header(h, header);
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), r.payload.begin(), r.payload.end());
    return h.header_checksum;
}

inline Bytes record(const TestRecord& r) {
    Bytes out;
    append_record(out, r);
    return out;
}

// Records with the given sequences, each with a short payload, chained by their links.
inline Bytes records_with_sequences(std::initializer_list<qx::exec::WalSequence> sequences) {
    Bytes out;
    std::uint64_t prev = 0;
    for (qx::exec::WalSequence s : sequences) {
        prev = append_record(
            out, {.kind = 4, .sequence = s, .payload = "event", .prev_header_checksum = prev});
    }
    return out;
}

// Overwrites a little-endian field without fixing any checksum.
template <typename T>
void poke(Bytes& bytes, std::size_t offset, T value) {
    qx::le::put(bytes.data() + offset, value);
}

// Recomputes the header checksum after a deliberate field change, so that the change itself
// (not the checksum) is what a decoder sees.
inline void reseal_header(Bytes& bytes, std::size_t record_offset = 0) {
    const std::uint64_t sum =
        qx::fnv1a64(bytes.data() + record_offset, qx::exec::kWalHeaderChecksumOffset);
    poke(bytes, record_offset + wal_offset::kHeaderChecksum, sum);
}

inline std::span<const std::uint8_t> view(const Bytes& b) {
    return {b.data(), b.size()};
}

}  // namespace qx_test
