/*
 * Drives a Cursor over an already inspected segment root, handing each record it yields to the
 * sink until it reports the end, then returns the cursor's summary. read_normalized first inspects
 * the root from its path.
 */
#include "persist/wal_reader.h"

#include <utility>

#include "persist/wal_cursor.h"

namespace qx::persist::wal {

Result<ReadSummary> read_normalized(const std::string& root, const RecordSink& on_record) {
    Result<MarketDataWalRootReport> report = inspect_segment_root(root);
    if (!report) {
        return Unexpected(report.error());
    }
    return read_inspected(std::move(*report), on_record, ReadScope::WholeLog);
}

Result<ReadSummary> read_inspected(MarketDataWalRootReport report, const RecordSink& on_record,
                                   ReadScope scope) {
    Cursor cursor(std::move(report), scope);
    std::uint64_t sequence = 0;
    NormalizedMarketDataRecord record;
    for (;;) {
        Result<bool> got = cursor.next(sequence, record);
        // A cursor error ends the read without a summary, though records already handed to the
        // sink stay delivered.
        if (!got) {
            return Unexpected(got.error());
        }
        if (!*got) {
            break;
        }
        // The record is moved out and the same variable is then passed to the next cursor.next
        // call.
        on_record(sequence, std::move(record));
    }
    return cursor.summary();
}

}  // namespace qx::persist::wal
