// The order manager's state as recovery rebuilds it: the orders, positions and route settings
// of the newest checkpoint (or nothing), with the log's events applied by recovery's own rules.
//
// Those rules are more lenient than the live state machine, because the log is the record of
// what happened: no event is refused for reaching a finished order, a Rejected or Expired event
// takes the status it carries, and PendingCancel and PendingReplace have no precondition.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "execution_core/order_records.h"
#include "execution_log/execution_checkpoint.h"
#include "execution_log/log_error.h"
#include "execution_log/recovered_order_list.h"

namespace qx::exec {

struct RecoveredOmsState {
    std::optional<std::uint64_t> checkpoint_id;  // present when recovery started from one
    RecoveredOrderList orders;
    std::vector<CheckpointPosition> positions;
    std::uint64_t route_config_hash = 0;
    bool kill_switch = false;

    // All five copied from the checkpoint.
    static RecoveredOmsState from_checkpoint(const ExecutionCheckpoint& checkpoint);
};

// Applies one logged event to the order its key names (orig_client_order_id for kinds 4 to 9
// when set, else client_order_id):
//   1 New            needs PendingNew; status New, venue order id and leaves from the event
//   3 Trade          needs cum_qty <= quantity; fill figures from the event; Filled when
//                    leaves is 0, else PartiallyFilled
//   4 PendingCancel  status PendingCancel
//   5 Canceled       status Canceled; fill figures from the event
//   7 PendingReplace status PendingReplace
//   8 Replaced       both ids become the event's client_order_id; quantity = cum + leaves
//                    (wrapping); fill figures from the event; status Replaced; the order moves
//                    to the end of the list
//   other kinds      the event's status (an Unknown status keeps the current one); fill figures
// Every success sets updated_ts_ns to the event's ts_ns. An unknown order is the journal error
// "recovery event references unknown order {}"; a failed precondition is the core error
// InvalidTransition. A failure changes nothing.
LogResult<void> apply_recovered_event(RecoveredOrderList& orders, const ExecutionEvent& event);

}  // namespace qx::exec
