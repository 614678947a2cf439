#include "execution_log/segment_chain.h"

#include <utility>

#include "support/saturating.h"

namespace qx::exec {

LogResult<SegmentChainScan> scan_segment_root(const std::string& root) {
    LogResult<std::vector<WalSegmentId>> ids = list_segment_ids(root);
    if (!ids) {
        return Unexpected(std::move(ids.error()));
    }
    SegmentChainScan chain;
    chain.ids = std::move(*ids);
    SegmentScan& totals = chain.totals;
    fs::WholeFileReader reader;
    for (const WalSegmentId id : chain.ids) {
        LogResult<SegmentScan> scan = scan_segment_file(
            segment_path(root, id), totals.next_sequence, totals.next_link, reader);
        if (!scan) {
            chain.failure = std::move(scan.error());
            break;
        }
        totals.records = sat_add(totals.records, scan->records);
        totals.bytes = sat_add(totals.bytes, scan->bytes);
        if (!totals.first_sequence) {
            totals.first_sequence = scan->first_sequence;
        }
        if (scan->last_sequence) {
            totals.last_sequence = scan->last_sequence;
            chain.last_segment_with_records = id;
        }
        totals.next_sequence = scan->next_sequence;
        totals.next_link = scan->next_link;
    }
    return chain;
}

}  // namespace qx::exec
