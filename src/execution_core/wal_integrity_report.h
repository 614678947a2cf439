// What a run of write-ahead-log records in one buffer holds up to its first bad record.
// Inspection never fails and never skips damage to look for later good records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "execution_core/wal_record_header.h"

namespace qx::exec {

struct WalIntegrityReport {
    std::optional<WalSequence> first_sequence;
    std::optional<WalSequence> last_sequence;  // of the last good record
    std::uint64_t records = 0;                 // good records, saturating
    std::uint64_t valid_bytes = 0;             // bytes of the good records
    std::uint64_t checksum_mismatches = 0;     // 0 or 1
    std::uint64_t sequence_errors = 0;         // 0 or 1
    bool truncated = false;
    bool clean = true;

    static WalIntegrityReport inspect(std::span<const std::uint8_t> buffer,
                                      bool verify_sequence) noexcept;

    friend bool operator==(const WalIntegrityReport&, const WalIntegrityReport&) = default;
};

}  // namespace qx::exec
