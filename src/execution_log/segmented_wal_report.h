// Integrity report over a whole order-manager log root: how many segments it lists and how far
// the record chain through them is sound. Damage inside the segments is a finding of the
// report, not an error; only a root that cannot be read or listed is an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution_core/wal_record_header.h"
#include "execution_log/log_damage.h"
#include "execution_log/log_error.h"
#include "execution_log/wal_segments.h"

namespace qx::exec {

struct SegmentedWalIntegrityReport {
    std::uint64_t segments = 0;  // ids listed, differently padded duplicates included
    std::uint64_t records = 0;   // of the segments before the first failing one (saturating)
    std::uint64_t bytes = 0;
    std::optional<WalSequence> first_sequence;
    std::optional<WalSequence> last_sequence;
    std::uint64_t checksum_failures = 0;  // 0 or 1
    std::uint64_t sequence_failures = 0;  // 0 or 1
    bool clean = true;
    // A writer holds the root (its "writer.lock"): the report covers the records written when
    // the root was listed, and a record still being written at the end of the newest segment
    // is left out rather than counted as damage.
    bool in_use = false;
    // Where the scan stopped when the report is not clean: the segment, the record and its
    // offset, with the message the counts above reduce to a checksum or sequence failure.
    std::optional<LogDamage> first_damage;

    friend bool operator==(const SegmentedWalIntegrityReport&,
                           const SegmentedWalIntegrityReport&) = default;
};

// Scans the segments of `root` in id order along the chain and stops at the first failing
// scan: a failure of the chain (a sequence regression or gap, a broken link) counts as a
// sequence failure, any other (a record that does not decode, a payload that does not decode,
// an unreadable segment) as a checksum failure. The totals are those of the segments before. A root
// whose metadata cannot be read fails with "segmented WAL root does not exist: <root>"; a listing
// error is returned as it is. A log a writer is appending to is read as it stood when listed
// (LiveTail::InUse in segment_chain.h): a live log reports a sound prefix, clean and in use.
LogResult<SegmentedWalIntegrityReport> inspect_segmented_wal_root(const std::string& root);

// The report with what a second reader of the same log needs to see the same records: the
// listed segments and, for those scanned cleanly, the bytes of their sound records.
struct SegmentedWalInspection {
    SegmentedWalIntegrityReport report;
    std::vector<WalSegmentId> ids;
    std::vector<std::uint64_t> extents;
};

// inspect_segmented_wal_root, keeping the segments and their extents.
LogResult<SegmentedWalInspection> inspect_segmented_wal(const std::string& root);

}  // namespace qx::exec
