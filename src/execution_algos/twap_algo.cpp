/*
 * Runs one TWAP parent order as a two-step protocol: plan() asks the slice planner for the next
 * child and holds it as the single pending plan, and the host then calls commit_pending() once the
 * child was sent or discard_pending() if it was not. Only a commit advances the shared progress,
 * which the planner reads on the next plan(). record_execution() feeds child fills into the same
 * progress.
 */
#include "execution_algos/twap_algo.h"

namespace qx::exec {
namespace {

Status other_plan_pending() {
    return {StatusCode::Refused, "a different TWAP plan is pending: commit or discard it first"};
}

Status nothing_pending() {
    return {StatusCode::Refused, "no TWAP plan is pending"};
}

}  // namespace

Expected<TwapAlgo, AlgoError> TwapAlgo::create(const ParentOrder& parent,
                                               TwapSlicePlanner planner) {
    auto created = ParentOrder::create(parent);
    if (!created) {
        return Unexpected(created.error());
    }
    if (planner.slice_interval_ns == 0) {
        return Unexpected(AlgoError::InvalidSchedule);
    }
    return TwapAlgo(*created, planner);
}

Result<std::optional<ChildOrderPlan>> TwapAlgo::plan(std::uint64_t now_ns, const SliceId& slice_id,
                                                     const ClientOrderId& client_order_id,
                                                     std::uint64_t ts_ns) {
    // A repeated call with the same slice and client order identifiers gets the stored plan back
    // instead of planning again; any other identifiers are refused until the pending plan is
    // committed or discarded.
    if (pending_) {
        if (pending_->slice_id == slice_id &&
            pending_->request.client_order_id == client_order_id) {
            return pending_;
        }
        return Unexpected(other_plan_pending());
    }
    auto planned =
        planner_.plan_due_slice(parent_, progress_, now_ns, slice_id, client_order_id, ts_ns);
    if (!planned) {
        return Unexpected(to_status(planned.error()));
    }
    // The planner may answer with an empty optional when no slice is due; assigning it leaves
    // nothing pending.
    pending_ = *planned;
    return pending_;
}

Result<> TwapAlgo::commit_pending() {
    if (!pending_) {
        return Unexpected(nothing_pending());
    }
    // On failure the plan stays pending, so the caller can still discard it.
    if (auto released = progress_.on_child_released(*pending_); !released) {
        return Unexpected(to_status(released.error()));
    }
    pending_.reset();
    return {};
}

Result<> TwapAlgo::discard_pending() {
    if (!pending_) {
        return Unexpected(nothing_pending());
    }
    pending_.reset();
    return {};
}

void TwapAlgo::record_execution(std::int64_t last_qty, std::int64_t leaves_qty,
                                OrderStatus status) {
    // Only kind, status and the two quantities are set; the rest of the event keeps its defaults.
    ExecutionEvent event;
    event.kind = ExecutionType::Restatement;
    event.status = status;
    event.last_qty = last_qty;
    event.leaves_qty = leaves_qty;
    progress_.on_execution_event(event);
}

}  // namespace qx::exec
