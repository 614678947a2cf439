/*
 * Validates one record at the start of a byte span and returns a view of it. Checks run in a fixed
 * order (enough bytes for a header, magic, version, header length, kind, enough bytes for the
 * payload, payload checksum, header checksum), and the first failure is returned. Callers can hand
 * in checksums they already computed so that the bytes are not hashed a second time.
 */
#include "execution_core/wal_record_view.h"

#include <cstring>

#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx::exec {

namespace {

// Every check of a record; `computed` holds its checksums when the caller already has them.
WalDecodeResult decode_record(std::span<const std::uint8_t> bytes,
                              const WalComputedChecksums* computed) noexcept {
    using Kind = ExecutionWalError::Kind;
    const std::size_t len = bytes.size();
    // Fewer than 80 bytes: nothing in the header can be read, so the error reports 80 required
    // against the bytes present.
    if (len < kWalHeaderLen) {
        return Unexpected(ExecutionWalError::of(Kind::TruncatedFrame, kWalHeaderLen, len));
    }
    const unsigned char* b = bytes.data();
    if (std::memcmp(b, kWalMagic, sizeof(kWalMagic)) != 0) {
        return Unexpected(ExecutionWalError::of(Kind::InvalidMagic, le::get<std::uint32_t>(b)));
    }
    const WalRecordHeader h = read_wal_header_fields(b);
    // The header fields are checked before the payload length is used, so a header that reaches
    // the length check has passed all of them.
    if (h.version != kWalVersion) {
        return Unexpected(ExecutionWalError::of(Kind::UnsupportedVersion, h.version, kWalVersion));
    }
    if (h.header_len != kWalHeaderLen) {
        return Unexpected(
            ExecutionWalError::of(Kind::InvalidHeaderLength, h.header_len, kWalHeaderLen));
    }
    if (h.kind < kWalMinKind || h.kind > kWalMaxKind) {
        return Unexpected(ExecutionWalError::of(Kind::UnknownRecordKind, h.kind));
    }
    // payload_len is 32-bit, so this sum cannot overflow a 64-bit size.
    const std::uint64_t required = std::uint64_t{kWalHeaderLen} + h.payload_len;
    if (len < required) {
        // For example 100 bytes with payload_len 40 give required 120 and TruncatedFrame(120,
        // 100); bytes past the record are allowed and left to the caller.
        return Unexpected(ExecutionWalError::of(Kind::TruncatedFrame, required, len));
    }
    const std::span<const std::uint8_t> payload = bytes.subspan(kWalHeaderLen, h.payload_len);
    const std::uint64_t payload_sum =
        computed != nullptr ? computed->payload : compute_payload_checksum(payload);
    // The payload checksum is compared before the header checksum, so a record with both wrong
    // reports a payload mismatch.
    if (payload_sum != h.payload_checksum) {
        return Unexpected(ExecutionWalError::checksum_mismatch(WalChecksumField::Payload,
                                                               h.payload_checksum, payload_sum));
    }
    // Hashing the bytes as stored is the same as re-encoding the fields: every one of the
    // 72 bytes is a field.
    const std::uint64_t header_sum =
        computed != nullptr ? computed->header : fnv1a64(b, kWalHeaderChecksumOffset);
    if (header_sum != h.header_checksum) {
        return Unexpected(ExecutionWalError::checksum_mismatch(WalChecksumField::Header,
                                                               h.header_checksum, header_sum));
    }
    WalRecordView view;
    view.header = h;
    // The payload is a subspan of the caller's bytes, so the view is valid only while that buffer
    // is; record_len tells the caller how far to advance.
    view.payload = payload;
    view.record_len = static_cast<std::size_t>(required);
    return view;
}

}  // namespace

WalDecodeResult WalRecordView::decode(std::span<const std::uint8_t> bytes) noexcept {
    return decode_record(bytes, nullptr);
}

WalDecodeResult WalRecordView::decode(std::span<const std::uint8_t> bytes,
                                      const WalComputedChecksums& computed) noexcept {
    // The caller's checksums must be those of these exact bytes; they replace both hashes.
    return decode_record(bytes, &computed);
}

}  // namespace qx::exec
