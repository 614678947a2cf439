// The scan of a whole log root: every listed segment in id order, each scan continuing the
// chain where the one before ended. Shared by the integrity inspection, which reports how far
// the chain is sound, and by the log writer, which refuses to continue a damaged log.
//
// Each segment is read only up to the length it had when the root was listed (lengths taken
// newest first, see list_segments), so a scan that races a writer appending and moving to new
// segments still sees one prefix of the log. The one thing such a prefix can end in is a record
// the writer is still writing, cut off at the end of the newest segment; with LiveTail::InUse
// that record is left out when a writer holds the root, and the root is reported in use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/execution_error.h"
#include "execution_log/log_error.h"
#include "execution_log/segment_scan.h"
#include "execution_log/wal_segments.h"

namespace qx::exec {

enum class LiveTail : std::uint8_t {
    // A torn record is damage wherever it is (the writer, which holds the root itself, checking
    // the log it is about to continue).
    Damage,
    // A torn last record of the newest segment is a record being written when the root's
    // writer lock is held, when the root was listed or when the record was met; without a live
    // writer it is damage as before.
    InUse,
};

struct SegmentChainScan {
    std::vector<WalSegmentId> ids;  // as listed
    // For each segment scanned cleanly, in list order: the bytes of its sound records, where a
    // second read of it must stop to see the same records.
    std::vector<std::uint64_t> extents;
    // The segments scanned cleanly, summed (saturating): records, bytes, the first and last
    // sequence, and the chain expectations after the last of them.
    SegmentScan totals;
    // The last cleanly scanned segment that holds a record.
    std::optional<WalSegmentId> last_segment_with_records;
    // The first failing scan's error; the scan stops there. An unreadable segment is a failure
    // like any other.
    std::optional<ExecutionError> failure;
    // LiveTail::InUse only: a writer held the root when it was listed or when a torn last
    // record was met.
    bool in_use = false;
    // The bytes of a record still being written, left out at the end of the newest segment.
    std::uint64_t unfinished_bytes = 0;
};

// Lists the segments of `root` (a listing error is returned as it is) and scans them in order
// from sequence 1 and link 0. A missing root has no segments.
LogResult<SegmentChainScan> scan_segment_root(const std::string& root,
                                              LiveTail live = LiveTail::Damage);

}  // namespace qx::exec
