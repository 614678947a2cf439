/*
 * Adapts the engine's journal interface onto a segmented WAL writer. Each record_ call encodes one
 * payload into the reused payload_ buffer, and append writes it under a DurableRecordKind. open
 * checks for non-empty segments both before and after opening the writer, so a journal always
 * begins at sequence 1. Every append and sync first refuses a closed writer. An adopted engine
 * event becomes two records: a synthesized Submit, then the event as unapplied.
 */
#include "execution_log/durable_journal.h"

#include <utility>

#include "execution_log/wal_payload.h"
#include "execution_log/wal_segments.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

constexpr const char kJournalClosed[] = "order-manager journal is closed";

// True when any segment file in `root` holds bytes.
LogResult<bool> root_holds_records(const std::string& root) {
    // An error listing the segment ids is passed on, but a segment whose metadata cannot be read
    // counts as empty.
    auto ids = list_segment_ids(root);
    if (!ids) {
        return Unexpected(std::move(ids).error());
    }
    for (WalSegmentId id : *ids) {
        auto meta = fs::metadata(segment_path(root, id));
        // Zero-length segment files do not count, so a root holding only empty segments is
        // accepted.
        if (meta && meta->size > 0) {
            return true;
        }
    }
    return false;
}

// Each command kind maps to the record kind of the same name; the final return is reached only for
// a value outside the enum.
DurableRecordKind command_kind(JournalCommandKind kind) noexcept {
    switch (kind) {
        case JournalCommandKind::Submit:
            return DurableRecordKind::Submit;
        case JournalCommandKind::Cancel:
            return DurableRecordKind::Cancel;
        case JournalCommandKind::Amend:
            return DurableRecordKind::Amend;
    }
    return DurableRecordKind::Submit;
}

// The submission a status report's adoption amounts to.
OrderRequest adopted_submit(const ExecutionEvent& event) {
    OrderRequest request;
    request.client_order_id = event.client_order_id;
    request.account = event.account;
    request.route = event.route;
    request.symbol = event.symbol;
    // Side, order type and time in force are fixed. The quantity is cum plus leaves, added as
    // unsigned: cum 30 and leaves 70 give 100.
    request.side = OrderSide::Buy;
    request.order_type = OrderType::Market;
    request.time_in_force = TimeInForce::Day;
    request.quantity = static_cast<std::int64_t>(static_cast<std::uint64_t>(event.cum_qty) +
                                                 static_cast<std::uint64_t>(event.leaves_qty));
    request.origin_ts_ns = event.origin_ts_ns;
    request.ts_ns = event.ts_ns;
    return request;
}

}  // namespace

LogResult<std::unique_ptr<DurableJournal>> DurableJournal::open(const std::string& root,
                                                                WalLogWriterOptions options) {
    auto holds = root_holds_records(root);
    if (!holds) {
        return Unexpected(std::move(holds).error());
    }
    if (*holds) {
        return log_failure("order-manager log root already holds records: " + root);
    }
    // Only records whose payloads the readers decode reach the log.
    options.check_record = check_record_payload;
    auto writer = WalLogWriter::open(root, options);
    if (!writer) {
        return Unexpected(std::move(writer).error());
    }
    // A next sequence other than 1 means the opened log already has records.
    if (writer->next_sequence() != 1) {
        // Records appeared between the check and the lock.
        (void)writer->close();
        return log_failure("order-manager log root already holds records: " + root);
    }
    // The constructor is private, so the object is built with new rather than make_unique.
    return std::unique_ptr<DurableJournal>(new DurableJournal(*std::move(writer)));
}

LogResult<void> DurableJournal::sync() {
    if (writer_.closed()) {
        return log_failure(kJournalClosed);
    }
    return writer_.sync();
}

LogResult<void> DurableJournal::append(DurableRecordKind kind) {
    if (writer_.closed()) {
        return log_failure(kJournalClosed);
    }
    // Sends whatever payload_ holds, so every caller must encode its record into payload_ just
    // before calling.
    auto written = writer_.append(static_cast<std::uint16_t>(kind), payload_);
    if (!written) {
        return Unexpected(std::move(written).error());
    }
    return {};
}

Expected<void, ExecutionError> DurableJournal::record_command(JournalCommandKind kind,
                                                              const ClientOrderId& client_order_id,
                                                              std::uint64_t ts_ns) {
    // Cleared first so that no bytes of the previous record stay in front of this one.
    payload_.clear();
    encode_legacy_command_payload(LegacyWalCommand{kind, client_order_id, ts_ns}, payload_);
    return append(command_kind(kind));
}

Expected<void, ExecutionError> DurableJournal::record_event(const ExecutionEvent& event) {
    return record_engine_event(event, JournalEventUse::Applied);
}

Expected<void, ExecutionError> DurableJournal::record_submit(const OrderRequest& request) {
    payload_.clear();
    encode_submit_payload(request, payload_);
    return append(DurableRecordKind::Submit);
}

Expected<void, ExecutionError> DurableJournal::record_cancel(const CancelRequest& request,
                                                             bool target_open) {
    payload_.clear();
    encode_cancel_payload(request, payload_);
    // A cancel on an order that is no longer open is kept as kind 8, which recovery does not
    // replay.
    return append(target_open ? DurableRecordKind::Cancel
                              : DurableRecordKind::CommandOnFinishedOrder);
}

Expected<void, ExecutionError> DurableJournal::record_amend(const AmendRequest& request,
                                                            bool target_open) {
    payload_.clear();
    encode_amend_payload(request, payload_);
    return append(target_open ? DurableRecordKind::Amend
                              : DurableRecordKind::CommandOnFinishedOrder);
}

Expected<void, ExecutionError> DurableJournal::record_engine_event(const ExecutionEvent& event,
                                                                   JournalEventUse use) {
    if (use == JournalEventUse::Adopted) {
        payload_.clear();
        encode_submit_payload(adopted_submit(event), payload_);
        // If the synthesized Submit fails, the event record is not written and the error is
        // returned.
        if (auto written = append(DurableRecordKind::Submit); !written) {
            return written;
        }
    }
    payload_.clear();
    encode_event_payload(event, payload_);
    // Applied events become kind 4; Adopted and any other use become kind 7.
    return append(use == JournalEventUse::Applied ? DurableRecordKind::AppliedEvent
                                                  : DurableRecordKind::UnappliedEvent);
}

Expected<void, ExecutionError> DurableJournal::record_order_unchanged(const OrderState& state) {
    // Replayed after the command record, this puts every field recovery reads back as it was.
    ExecutionEvent restated;
    restated.kind = ExecutionType::Restatement;
    restated.status = state.status;
    restated.client_order_id = state.client_order_id;
    restated.venue_order_id = state.venue_order_id;
    restated.account = state.account;
    restated.route = state.route;
    restated.symbol = state.symbol;
    // The order's filled quantity is restated as cum_qty, so replay restores the quantities as
    // they were.
    restated.cum_qty = state.filled_qty;
    restated.leaves_qty = state.leaves_qty;
    restated.avg_price = state.avg_price;
    restated.ts_ns = state.updated_ts_ns;
    payload_.clear();
    encode_event_payload(restated, payload_);
    return append(DurableRecordKind::OrderUnchanged);
}

}  // namespace qx::exec
