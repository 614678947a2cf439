// The interface of the engine's journal: every accepted command and every applied event is
// recorded in order.
#pragma once

#include <cstdint>

#include "execution/execution_error.h"
#include "execution_core/order_records.h"
#include "support/expected.h"

namespace qx::exec {

enum class JournalCommandKind : std::uint8_t { Submit, Cancel, Amend };

// What the engine did with an event it journals.
enum class JournalEventUse : std::uint8_t {
    Applied,     // applied to an order the engine holds
    Adopted,     // a status report for an unknown order, which the engine adopted as PendingNew
    NotApplied,  // a local rejection of a submission, or a report matching no order
};

// The engine calls the full-record members (record_submit, record_cancel, record_amend,
// record_engine_event); a journal that keeps only the summary of each command and the events
// implements record_command and record_event, which the full-record members fall back to.
class ExecutionJournal {
  public:
    virtual ~ExecutionJournal() = default;
    virtual Expected<void, ExecutionError> record_command(JournalCommandKind kind,
                                                          const ClientOrderId& client_order_id,
                                                          std::uint64_t ts_ns) = 0;
    virtual Expected<void, ExecutionError> record_event(const ExecutionEvent& event) = 0;

    // An accepted submission, before the order is recorded or sent.
    virtual Expected<void, ExecutionError> record_submit(const OrderRequest& request) {
        return record_command(JournalCommandKind::Submit, request.client_order_id, request.ts_ns);
    }
    // A cancel or amend about to be sent; `target_open` is false when the order it names has
    // already reached a terminal status (the venue will refuse it).
    virtual Expected<void, ExecutionError> record_cancel(const CancelRequest& request,
                                                         bool /*target_open*/) {
        return record_command(JournalCommandKind::Cancel, request.client_order_id, request.ts_ns);
    }
    virtual Expected<void, ExecutionError> record_amend(const AmendRequest& request,
                                                        bool /*target_open*/) {
        return record_command(JournalCommandKind::Amend, request.client_order_id, request.ts_ns);
    }
    virtual Expected<void, ExecutionError> record_engine_event(const ExecutionEvent& event,
                                                               JournalEventUse /*use*/) {
        return record_event(event);
    }
    // A cancel or amend of the open order `state` was journaled, but the order is still
    // exactly `state` when the call ends (the venue's answer could not be applied, or sending
    // failed). A journal whose command records imply a pending status records that here.
    virtual Expected<void, ExecutionError> record_order_unchanged(const OrderState& /*state*/) {
        return {};
    }
};

}  // namespace qx::exec
