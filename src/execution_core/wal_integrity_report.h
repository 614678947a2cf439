// What a run of write-ahead-log records in one buffer holds up to its first bad record.
// Inspection never fails and never skips damage to look for later good records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "execution_core/wal_record_header.h"
#include "support/fs.h"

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
    // The same report over the first `limit` bytes of an open file (fewer when the file is
    // shorter), read through a bounded window: the memory it takes does not grow with the
    // file. A failure to read the file is the error, with the system's text.
    static fs::Result<WalIntegrityReport> inspect_file(const fs::File& file, std::uint64_t limit,
                                                       bool verify_sequence);

    friend bool operator==(const WalIntegrityReport&, const WalIntegrityReport&) = default;
};

}  // namespace qx::exec
