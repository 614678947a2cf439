// One decoded record of the order manager's write-ahead log: the header fields and a view of
// the payload inside the caller's bytes (nothing is copied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "execution_core/execution_wal_error.h"
#include "execution_core/wal_record_header.h"
#include "support/expected.h"

namespace qx::exec {

struct WalRecordView;
using WalDecodeResult = Expected<WalRecordView, ExecutionWalError>;

// The two checksums of a record as computed from its bytes (not as stored).
struct WalComputedChecksums {
    std::uint64_t payload = 0;
    std::uint64_t header = 0;
};

struct WalRecordView {
    WalRecordHeader header;
    std::span<const std::uint8_t> payload;  // points into the decoded buffer
    std::size_t record_len = 0;             // 80 + payload_len

    // Decodes the record at the start of `bytes` (which may run on past it). Checks, first
    // failure wins: at least 80 bytes; magic; version; header length; kind 1..9; the whole
    // payload present; payload checksum; header checksum. Never reads past `bytes`.
    static WalDecodeResult decode(std::span<const std::uint8_t> bytes) noexcept;
    // The same checks in the same order, with the two checksums already computed over these
    // bytes (by a reader that hashes several records at once).
    static WalDecodeResult decode(std::span<const std::uint8_t> bytes,
                                  const WalComputedChecksums& computed) noexcept;
};

}  // namespace qx::exec
