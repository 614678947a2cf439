#include "execution_log/segmented_wal_report.h"

#include <string>
#include <utility>

#include "execution_log/segment_chain.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

// Whether a scan failed on the chain itself (a sequence regression or gap, or a broken link)
// rather than on a record's bytes. Judged by the chain checks' own message openings, not by any
// mention of "sequence": a payload's UTF-8 error text ("invalid utf-8 sequence of ...") is
// damage to the record's bytes, like every other decoding or payload failure.
bool is_chain_failure(const std::string& message) {
    return message.starts_with("WAL sequence regression: ") ||
           message.starts_with("WAL sequence gap: ") ||
           message.starts_with("WAL checksum link mismatch at sequence ");
}

}  // namespace

LogResult<SegmentedWalInspection> inspect_segmented_wal(const std::string& root) {
    if (!fs::metadata(root)) {
        return log_failure("segmented WAL root does not exist: " + root);
    }
    LogResult<SegmentChainScan> chain = scan_segment_root(root, LiveTail::InUse);
    if (!chain) {
        return Unexpected(std::move(chain.error()));
    }
    SegmentedWalInspection out;
    SegmentedWalIntegrityReport& report = out.report;
    report.segments = chain->ids.size();
    report.records = chain->totals.records;
    report.bytes = chain->totals.bytes;
    report.first_sequence = chain->totals.first_sequence;
    report.last_sequence = chain->totals.last_sequence;
    report.in_use = chain->in_use;
    if (chain->failure) {
        report.clean = false;
        if (is_chain_failure(log_message(*chain->failure))) {
            report.sequence_failures = 1;
        } else {
            report.checksum_failures = 1;
        }
        report.first_damage = locate_log_damage(root, *chain);
    }
    out.ids = std::move(chain->ids);
    out.extents = std::move(chain->extents);
    return out;
}

LogResult<SegmentedWalIntegrityReport> inspect_segmented_wal_root(const std::string& root) {
    LogResult<SegmentedWalInspection> inspection = inspect_segmented_wal(root);
    if (!inspection) {
        return Unexpected(std::move(inspection.error()));
    }
    return std::move(inspection->report);
}

}  // namespace qx::exec
