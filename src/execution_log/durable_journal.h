// The order manager's journal on disk: every command and event the engine journals becomes one
// record of the segmented log, written (and synced by the writer's policy) before the engine's
// call returns, so that recovery over the log directory rebuilds the engine's orders.
//
// Record kinds written:
//   1 Submit, 2 Cancel, 3 Amend  the full request (command payload version 2); replayed
//   4                            an event applied to an order the engine holds; replayed
//   5                            a restatement of an order a cancel or amend left unchanged
//                                (the venue's answer did not apply, or sending failed): an
//                                event of kind Restatement carrying the order's status,
//                                quantities and time, which undoes the pending status the
//                                command record implies; replayed
//   7                            an event applied to no order (a local risk rejection, or a
//                                report matching no order); kept for the record, not replayed
//   8                            a cancel or amend naming an order that had already finished
//                                (command payload); kept for the record, not replayed
// A status report that makes the engine adopt an unknown order is written as a Submit of what
// the engine adopted (side Buy, quantity cum + leaves, the report's time) followed by the
// report as kind 7, which replays to exactly the adopted PendingNew order.
//
// Any write or sync failure poisons the log writer: the failing call and every later one
// return the journal error, and nothing after the last whole record is left in the files.
// The journal's end closes the writer with its policy's final sync (see close()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "execution/execution_journal.h"
#include "execution_log/log_error.h"
#include "execution_log/wal_log_writer.h"

namespace qx::exec {

enum class DurableRecordKind : std::uint16_t {
    Submit = 1,
    Cancel = 2,
    Amend = 3,
    AppliedEvent = 4,
    OrderUnchanged = 5,
    UnappliedEvent = 7,
    CommandOnFinishedOrder = 8,
};

class DurableJournal final : public ExecutionJournal {
  public:
    // Opens a journal over `root` (created when missing). A root that already holds records
    // is refused with "order-manager log root already holds records: <root>": a new engine
    // knows none of their orders, so appending would make the log unrecoverable. Every record
    // the journal writes is checked to decode for its kind (the writer's record check is set
    // to check_record_payload, whatever `options` holds).
    static LogResult<std::unique_ptr<DurableJournal>> open(const std::string& root,
                                                           WalLogWriterOptions options);

    Expected<void, ExecutionError> record_command(JournalCommandKind kind,
                                                  const ClientOrderId& client_order_id,
                                                  std::uint64_t ts_ns) override;
    Expected<void, ExecutionError> record_event(const ExecutionEvent& event) override;
    Expected<void, ExecutionError> record_submit(const OrderRequest& request) override;
    Expected<void, ExecutionError> record_cancel(const CancelRequest& request,
                                                 bool target_open) override;
    Expected<void, ExecutionError> record_amend(const AmendRequest& request,
                                                bool target_open) override;
    Expected<void, ExecutionError> record_engine_event(const ExecutionEvent& event,
                                                       JournalEventUse use) override;
    Expected<void, ExecutionError> record_order_unchanged(const OrderState& state) override;

    // Makes every record written so far durable now, whatever the sync policy.
    LogResult<void> sync();
    // Closes the log writer with its policy's final sync (none under Never) and releases the
    // root's lock, so that the host can learn whether the last records reached the disk; the
    // journal's end does the same without reporting. A failed final sync is returned once.
    // Closing again does nothing and succeeds. Once closed, every record and sync is refused
    // with "order-manager journal is closed".
    LogResult<void> close() { return writer_.close(); }
    bool closed() const noexcept { return writer_.closed(); }
    const WalLogWriter& writer() const noexcept { return writer_; }

  private:
    explicit DurableJournal(WalLogWriter writer) : writer_(std::move(writer)) {}

    LogResult<void> append(DurableRecordKind kind);

    WalLogWriter writer_;
    std::vector<std::uint8_t> payload_;  // reused for every record
};

}  // namespace qx::exec
