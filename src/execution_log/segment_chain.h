// The scan of a whole log root: every listed segment in id order, each scan continuing the
// chain where the one before ended. Shared by the integrity inspection, which reports how far
// the chain is sound, and by the log writer, which refuses to continue a damaged log.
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

struct SegmentChainScan {
    std::vector<WalSegmentId> ids;  // as listed
    // The segments scanned cleanly, summed (saturating): records, bytes, the first and last
    // sequence, and the chain expectations after the last of them.
    SegmentScan totals;
    // The last cleanly scanned segment that holds a record.
    std::optional<WalSegmentId> last_segment_with_records;
    // The first failing scan's error; the scan stops there. An unreadable segment is a failure
    // like any other.
    std::optional<ExecutionError> failure;
};

// Lists the segments of `root` (a listing error is returned as it is) and scans them in order
// from sequence 1 and link 0. A missing root has no segments.
LogResult<SegmentChainScan> scan_segment_root(const std::string& root);

}  // namespace qx::exec
