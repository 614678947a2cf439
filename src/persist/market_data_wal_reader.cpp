/*
 * Reads a root back by first inspecting it and then pulling its frames one at a time through a
 * cursor. Each decoded record goes to the sink, and the summary comes from the cursor once it
 * reports the end.
 */
#include "persist/market_data_wal_reader.h"

#include <utility>

#include "persist/market_data_wal_cursor.h"

namespace qx::persist {

WalResult<MarketDataWalReadSummary> read_normalized_market_data_wal(
    const std::string& root, const MarketDataWalRecordSink& on_record) {
    WalResult<MarketDataWalRootReport> report = inspect_segment_root(root);
    if (!report) {
        return Unexpected(report.error());
    }
    return read_inspected_market_data_wal(std::move(*report), on_record,
                                          MarketDataWalReadScope::WholeLog);
}

WalResult<MarketDataWalReadSummary> read_inspected_market_data_wal(
    MarketDataWalRootReport report, const MarketDataWalRecordSink& on_record,
    MarketDataWalReadScope scope) {
    MarketDataWalCursor cursor(std::move(report), scope);
    std::uint64_t sequence = 0;
    NormalizedMarketDataRecord record;
    for (;;) {
        // An error from the cursor ends the read at once and no summary is returned; false means
        // the scope has no more frames.
        WalResult<bool> got = cursor.next(sequence, record);
        if (!got) {
            return Unexpected(got.error());
        }
        if (!*got) {
            break;
        }
        on_record(sequence, std::move(record));
    }
    return cursor.summary();
}

}  // namespace qx::persist
