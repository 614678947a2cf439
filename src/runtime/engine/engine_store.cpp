// The engine's side of the JSON-lines store. The copy never fails the pipeline, but a row it
// could not write is not lost silently: it is counted (metrics "persistence_write_failures"),
// the first failure of a run writes a "store_write_failed" audit line naming the instrument,
// the stream and the error, and the first row written after a run writes
// "store_write_recovered" with the number of rows the run lost. An audit line that cannot be
// written is ignored here as well.
#include "runtime/engine/audit_events.h"
#include "runtime/engine/engine.h"
#include "support/saturating.h"

namespace qx {

void Engine::store_book(const BookUpdate& update) {
    if (store_) {
        note_store_result(update.symbol.view(), "book", store_->append_book(update));
    }
}

void Engine::store_trade(const TradePrint& trade) {
    if (store_) {
        note_store_result(trade.symbol.view(), "trades", store_->append_trade(trade));
    }
}

void Engine::note_store_result(SymbolView symbol, std::string_view stream,
                               const persist::PersistStatus& result) {
    // A retention error comes after the row was written: no row was lost.
    if (result || result.error().row_written) {
        if (store_failed_rows_in_run_ != 0) {
            (void)audit(kAuditStoreWriteRecovered,
                        audit_store_write_recovered_details(store_failed_rows_in_run_));
            store_failed_rows_in_run_ = 0;
        }
        return;
    }
    store_write_failures_ = sat_add(store_write_failures_, std::uint64_t{1});
    if (store_failed_rows_in_run_ == 0) {
        (void)audit(kAuditStoreWriteFailed,
                    audit_store_write_failed_details(symbol, stream, result.error().message));
    }
    store_failed_rows_in_run_ = sat_add(store_failed_rows_in_run_, std::uint64_t{1});
}

}  // namespace qx
