/*
 * Builds the recovered order-manager state from a checkpoint, then applies logged events to it one
 * at a time. from_checkpoint copies the checkpoint's orders into a RecoveredOrderList and takes
 * its positions and route settings as they are. apply_recovered_event finds the event's order by
 * key and checks the precondition for the event's kind. Only then does it update the order's
 * status, fill figures and timestamp in place, so every failure returns before any field is
 * written.
 */
#include "execution_log/recovered_oms_state.h"

#include <string>

#include "support/wrapping.h"

namespace qx::exec {
namespace {

// Trade, Canceled, Replaced and the status-carrying kinds take the venue's figures.
void take_fill_figures(OrderState& order, const ExecutionEvent& event) noexcept {
    // Overwrites rather than accumulates: after Trades with cum_qty 10 and then 30, filled_qty is
    // 30, not 40.
    order.filled_qty = event.cum_qty;
    order.leaves_qty = event.leaves_qty;
    order.avg_price = event.avg_price;
}

// Every refused precondition below returns this same core error.
Unexpected<ExecutionError> invalid_transition() {
    return Unexpected(ExecutionError::core_error(ExecutionCoreError::invalid_transition()));
}

}  // namespace

RecoveredOmsState RecoveredOmsState::from_checkpoint(const ExecutionCheckpoint& checkpoint) {
    RecoveredOmsState state;
    state.checkpoint_id = checkpoint.checkpoint_id;
    // The list keeps the checkpoint's order sequence, so later renames and moves go on from it.
    state.orders = RecoveredOrderList(checkpoint.orders);
    state.positions = checkpoint.positions;
    state.route_config_hash = checkpoint.route_config_hash;
    state.kill_switch = checkpoint.kill_switch;
    return state;
}

LogResult<void> apply_recovered_event(RecoveredOrderList& orders, const ExecutionEvent& event) {
    // The key is orig_client_order_id or client_order_id depending on the kind, so a cancel or
    // replace reaches the order under its old id.
    const ClientOrderId& key = order_key(event);
    OrderState* found = orders.find(key);
    if (found == nullptr) {
        // Returned before anything is touched, so an unknown order leaves the list as it was.
        return log_failure("recovery event references unknown order " + std::string(key.text()));
    }
    OrderState& order = *found;

    switch (event.kind) {
        case ExecutionType::New:
            // A second New for an order that is already New is refused here.
            if (order.status != OrderStatus::PendingNew) {
                return invalid_transition();
            }
            order.status = OrderStatus::New;
            order.venue_order_id = event.venue_order_id;
            order.leaves_qty = event.leaves_qty;
            break;
        case ExecutionType::Trade:
            // Only an overfill is refused. With quantity 100, a cum_qty of 100 and leaves of 0
            // passes and gives Filled.
            if (event.cum_qty > order.quantity) {
                return invalid_transition();
            }
            take_fill_figures(order, event);
            order.status =
                event.leaves_qty == 0 ? OrderStatus::Filled : OrderStatus::PartiallyFilled;
            break;
        case ExecutionType::PendingCancel:
            order.status = OrderStatus::PendingCancel;
            break;
        case ExecutionType::Canceled:
            order.status = OrderStatus::Canceled;
            take_fill_figures(order, event);
            break;
        case ExecutionType::PendingReplace:
            order.status = OrderStatus::PendingReplace;
            break;
        case ExecutionType::Replaced:
            // Quantity is rebuilt from the venue's figures: cum 40 and leaves 60 give 100. On
            // overflow the add wraps instead of failing.
            order.quantity = wrapping_add(event.cum_qty, event.leaves_qty);
            take_fill_figures(order, event);
            order.status = OrderStatus::Replaced;
            // Set here because the early return below skips the shared timestamp assignment at the
            // end.
            order.updated_ts_ns = event.ts_ns;
            // Last: the rename re-keys the order, and `order` must not be used after it.
            orders.rename_and_move_to_end(order, event.client_order_id);
            return {};
        case ExecutionType::Rejected:
        case ExecutionType::CancelRejected:
        case ExecutionType::ReplaceRejected:
        case ExecutionType::Expired:
        case ExecutionType::Restatement:
        case ExecutionType::StatusReport:
        case ExecutionType::Informational:
            // Unknown stands for no status, so the order keeps the status it already has.
            if (event.status != OrderStatus::Unknown) {
                order.status = event.status;
            }
            take_fill_figures(order, event);
            break;
        default:
            return invalid_transition();  // a kind outside 1 to 13 is never decoded
    }
    // Reached by every successful kind except Replaced, which returns early.
    order.updated_ts_ns = event.ts_ns;
    return {};
}

}  // namespace qx::exec
