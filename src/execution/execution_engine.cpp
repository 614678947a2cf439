/*
 * Implements the order manager: each command first requires a successful start(), then resolves an
 * enabled route through route_index_, checks risk, and journals before it changes ledger_. It then
 * lets the adapter append events to the shared scratch_ buffer. submit, amend, cancel and poll all
 * finish in apply_scratch, which clears scratch_, so no call ever sees events left over from an
 * earlier one. amend and cancel take a snapshot of the target order before sending, so
 * journal_if_unchanged can tell whether the venue's answer moved it.
 */
#include "execution/execution_engine.h"

#include <utility>

#include "execution/in_memory_journal.h"
#include "execution/sim_execution_adapter.h"
#include "execution_core/order_validation.h"
#include "support/saturating.h"

namespace qx::exec {
namespace {

// Every metric bump goes through sat_add, so all counters follow one overflow rule.
void count(std::uint64_t& counter) noexcept {
    counter = sat_add(counter, std::uint64_t{1});
}

}  // namespace

ExecutionEngine::ExecutionEngine(std::unique_ptr<ExecutionAdapter> adapter,
                                 std::unique_ptr<RiskGate> gate,
                                 std::unique_ptr<ExecutionJournal> journal,
                                 std::vector<RouteConfig> routes)
    : adapter_(std::move(adapter)),
      gate_(std::move(gate)),
      journal_(std::move(journal)),
      routes_(std::move(routes)) {
    // Maps each key to its index in routes_. With routes [A, B, A'] where A and A' share a key,
    // the key ends at index 2, and A stays in routes() but find_route can never reach it.
    route_index_.reserve(routes_.size());
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        route_index_.insert_or_assign(route_key(routes_[i]), i);  // the last duplicate wins
    }
}

ExecutionEngine ExecutionEngine::simulated_engine_with_routes(std::vector<RouteConfig> routes) {
    // Delegates so both simulated constructors build the same adapter and gate, differing only in
    // the journal.
    return simulated_engine_with_journal(std::move(routes), std::make_unique<InMemoryJournal>());
}

ExecutionEngine ExecutionEngine::simulated_engine_with_journal(
    std::vector<RouteConfig> routes, std::unique_ptr<ExecutionJournal> journal) {
    return ExecutionEngine(std::make_unique<SimExecutionAdapter>(),
                           std::make_unique<AllowAllRiskGate>(), std::move(journal),
                           std::move(routes));
}

Expected<void, ExecutionError> ExecutionEngine::start() {
    // started_ is set only after a successful connect; a failed reconnect of an already started
    // engine leaves it started.
    if (auto connected = adapter_->connect(); !connected) {
        return connected;
    }
    started_ = true;
    return {};
}

const RouteConfig* ExecutionEngine::find_route(const AccountId& account, const RouteId& route,
                                               const ExecutionSymbol& symbol) const {
    const auto it = route_index_.find(RouteKey{route, account, symbol});
    if (it == route_index_.end() || it->second >= routes_.size()) {
        return nullptr;
    }
    const RouteConfig& found = routes_[it->second];
    // A disabled route is indistinguishable from an unknown one, so commands on it fail with
    // RouteNotFound rather than a risk rejection.
    return found.enabled ? &found : nullptr;
}

RiskContext ExecutionEngine::risk_context(const RouteConfig& route,
                                          const ClientOrderId& client_order_id) const {
    // Exposure is summed per route key, so limits apply per account, route and symbol together.
    const OpenExposure exposure = ledger_.open_exposure(route_key(route));
    RiskContext context;
    context.open_orders = exposure.open_orders;
    context.open_notional = exposure.open_notional;
    // An identifier can never be reused once accepted, terminal orders included.
    context.duplicate_client_order_id = ledger_.contains(client_order_id);
    context.reference_price = 0;
    // Engine calls only pass routes from find_route, which are enabled, so these three flags are
    // true there; order type and time in force are never refused here.
    context.account_enabled = route.enabled;
    context.route_enabled = route.enabled;
    context.symbol_enabled = route.enabled;
    context.order_type_supported = true;
    context.time_in_force_supported = true;
    return context;
}

std::optional<OrderState> ExecutionEngine::open_state(const ClientOrderId& client_order_id) const {
    std::optional<OrderState> state = ledger_.find(client_order_id);
    // Unknown and terminal orders both yield nothing, which the journal receives as target_open
    // false.
    if (!state || is_terminal(state->status)) {
        return std::nullopt;
    }
    return state;
}

Expected<void, ExecutionError> ExecutionEngine::journal_if_unchanged(
    const ClientOrderId& client_order_id, const std::optional<OrderState>& before,
    Expected<void, ExecutionError> result) {
    if (!before) {
        return result;
    }
    const std::optional<OrderState> now = ledger_.find(client_order_id);
    // Any change to the order, including it disappearing under its old identifier after a replace,
    // means the venue's answer took effect, so nothing more is journaled.
    if (!now || !(*now == *before)) {
        return result;
    }
    // This runs even when `result` is already a failure, so a failed send still leaves the journal
    // consistent with the unchanged order.
    if (auto journaled = journal_->record_order_unchanged(*before); !journaled) {
        return journaled;  // the journal's failure outranks the command's own outcome
    }
    return result;
}

// The ledger is never touched: the refused order is not recorded, so its identifier stays free for
// a later submission.
Expected<void, ExecutionError> ExecutionEngine::reject_locally(const OrderRequest& order,
                                                               const RiskDecision& decision,
                                                               ExecutionEventBuffer& out) {
    ExecutionEvent e;
    e.kind = ExecutionType::Rejected;
    e.status = OrderStatus::Rejected;
    e.client_order_id = order.client_order_id;
    e.account = order.account;
    e.route = order.route;
    e.symbol = order.symbol;
    // Nothing was filled, so the whole requested quantity is reported as leaves.
    e.leaves_qty = order.quantity;
    e.origin_ts_ns = order.origin_ts_ns;
    e.ts_ns = order.ts_ns;
    e.reject_reason = decision.reason;
    e.text = decision.message;
    // Journal first; if journaling fails the event is not delivered either, keeping the buffer a
    // subset of the journal.
    if (auto journaled = journal_->record_engine_event(e, JournalEventUse::NotApplied);
        !journaled) {
        return journaled;
    }
    if (auto pushed = out.push(e); !pushed) {
        return pushed;
    }
    // Even when the event is delivered, the caller gets a failure, so a local rejection is never
    // reported as success.
    return Unexpected(ExecutionError::risk_rejected(decision.reason));
}

Expected<void, ExecutionError> ExecutionEngine::submit(const OrderRequest& order,
                                                       ExecutionEventBuffer& out) {
    if (!started_) {
        return Unexpected(ExecutionError::adapter_disconnected());
    }
    if (auto valid = validate_order_request(order); !valid) {
        return Unexpected(ExecutionError::core_error(valid.error()));
    }
    const RouteConfig* route = find_route(order.account, order.route, order.symbol);
    if (route == nullptr) {
        return Unexpected(ExecutionError::route_not_found());
    }
    // Operator controls are checked before any risk context is built, and are reported as a
    // KillSwitch rejection with its own text.
    if (controls_.blocks(route_key(*route))) {
        count(metrics_.risk_rejects);
        return reject_locally(
            order,
            RiskDecision::reject(RiskRejectReason::KillSwitch,
                                 EventText::literal("operator submission control active")),
            out);
    }
    const RiskContext context = risk_context(*route, order.client_order_id);
    // The gate is consulted only for orders the route's own checks accept, so gate implementations
    // never see route-refused orders.
    RiskDecision decision = check_route_new(order, *route, context);
    if (decision.accepted) {
        decision = gate_->check_new(order, *route, context);
    }
    if (!decision.accepted) {
        count(metrics_.risk_rejects);
        return reject_locally(order, decision, out);
    }

    // Journaling precedes the ledger insert; if it fails nothing is recorded and the identifier
    // remains unused.
    if (auto journaled = journal_->record_submit(order); !journaled) {
        return journaled;
    }
    // The stored price is the limit price when positive, otherwise the stop price: limit 0 and
    // stop 101 store 101.
    ledger_.insert_new(new_order_state(order), order.tag,
                       order.limit_price > 0 ? order.limit_price : order.stop_price);

    // Clearing before the call means scratch_ holds only this command's events.
    scratch_.clear();
    if (auto sent = adapter_->submit(order, scratch_); !sent) {
        return sent;  // the order stays recorded as PendingNew
    }
    // Counted once the adapter accepts, even if applying its events then fails.
    count(metrics_.orders_submitted);
    if (auto applied = apply_scratch(out); !applied) {
        return Unexpected(std::move(applied).error());
    }
    return {};
}

Expected<void, ExecutionError> ExecutionEngine::amend(const AmendRequest& request,
                                                      ExecutionEventBuffer& out) {
    if (!started_) {
        return Unexpected(ExecutionError::adapter_disconnected());
    }
    // Only the quantity is validated here; the price is left to the route's size and price check.
    if (request.new_quantity < 1) {
        return Unexpected(ExecutionError::core_error(ExecutionCoreError::quantity_not_positive()));
    }
    // The original must be known but may be terminal; such an amend proceeds and is journaled with
    // target_open false.
    if (!ledger_.contains(request.orig_client_order_id)) {
        return Unexpected(ExecutionError::route_not_found());
    }
    const RouteConfig* route = find_route(request.account, request.route, request.symbol);
    if (route == nullptr) {
        return Unexpected(ExecutionError::route_not_found());
    }
    // The new identifier is checked for duplicates, so an amend that keeps the old identifier
    // is refused; the amended order itself still counts towards the open limits.
    const RiskContext context = risk_context(*route, request.client_order_id);
    // Uses the common and size or price checks instead of the full new-order check, with the
    // amended quantity and price.
    RiskDecision decision = check_route_common(route->kill_switch, route->max_open_orders, context);
    if (decision.accepted) {
        decision = check_route_size_price(*route, request.new_quantity, request.new_price, context);
    }
    if (decision.accepted) {
        decision = gate_->check_amend(request, *route, context);
    }
    if (!decision.accepted) {
        count(metrics_.risk_rejects);
        // Unlike submit, a refused amend produces no event and no journal record.
        return Unexpected(ExecutionError::risk_rejected(decision.reason));
    }

    // The snapshot is taken after the risk checks but before journaling, so it reflects the order
    // exactly as the amend found it.
    const std::optional<OrderState> before = open_state(request.orig_client_order_id);
    if (auto journaled = journal_->record_amend(request, before.has_value()); !journaled) {
        return journaled;
    }
    // The new price is noted under the new identifier before sending, so it is kept even if the
    // adapter then fails.
    ledger_.note_amended_price(request.client_order_id, request.new_price);

    scratch_.clear();
    // The result is held rather than returned so that journal_if_unchanged also runs after a
    // failed send.
    Expected<void, ExecutionError> result = adapter_->amend(request, scratch_);
    if (result) {
        count(metrics_.amends_sent);
        if (auto applied = apply_scratch(out); !applied) {
            result = Unexpected(std::move(applied).error());
        }
    }
    return journal_if_unchanged(request.orig_client_order_id, before, std::move(result));
}

Expected<void, ExecutionError> ExecutionEngine::cancel(const CancelRequest& request,
                                                       ExecutionEventBuffer& out) {
    if (!started_) {
        return Unexpected(ExecutionError::adapter_disconnected());
    }
    if (!ledger_.contains(request.orig_client_order_id)) {
        return Unexpected(ExecutionError::route_not_found());
    }
    // Even a cancel needs an enabled route: cancels on a disabled route fail as RouteNotFound.
    if (find_route(request.account, request.route, request.symbol) == nullptr) {
        return Unexpected(ExecutionError::route_not_found());
    }
    // A cancel is never risk-checked, not even under a kill switch.
    const std::optional<OrderState> before = open_state(request.orig_client_order_id);
    if (auto journaled = journal_->record_cancel(request, before.has_value()); !journaled) {
        return journaled;
    }

    scratch_.clear();
    Expected<void, ExecutionError> result = adapter_->cancel(request, scratch_);
    if (result) {
        count(metrics_.cancels_sent);
        if (auto applied = apply_scratch(out); !applied) {
            result = Unexpected(std::move(applied).error());
        }
    }
    return journal_if_unchanged(request.orig_client_order_id, before, std::move(result));
}

Expected<std::size_t, ExecutionError> ExecutionEngine::poll(ExecutionEventBuffer& out) {
    if (!started_) {
        return Unexpected(ExecutionError::adapter_disconnected());
    }
    scratch_.clear();
    if (auto polled = adapter_->poll(scratch_); !polled) {
        return Unexpected(std::move(polled).error());
    }
    // The returned count is of events delivered to `out` during this poll.
    return apply_scratch(out);
}

Expected<std::size_t, ExecutionError> ExecutionEngine::apply_scratch(ExecutionEventBuffer& out) {
    std::size_t processed = 0;
    for (const ExecutionEvent& event : scratch_.events()) {
        // The ledger reports whether the event changed an order; an error means the event
        // contradicts the order's state.
        const Expected<bool, ExecutionCoreError> applied = ledger_.apply(event);
        if (!applied) {
            // This event and every later one are neither journaled nor delivered.
            scratch_.clear();
            return Unexpected(ExecutionError::core_error(applied.error()));
        }
        JournalEventUse use = *applied ? JournalEventUse::Applied : JournalEventUse::NotApplied;
        // An unmatched status report makes the engine take the order over, so later events for it
        // apply normally.
        if (!*applied && event.kind == ExecutionType::StatusReport) {
            ledger_.adopt(event);
            use = JournalEventUse::Adopted;
        }
        if (auto journaled = journal_->record_engine_event(event, use); !journaled) {
            scratch_.clear();
            return Unexpected(std::move(journaled.error()));
        }
        // Counted before delivery, so an event journaled but dropped by a full buffer still counts
        // as applied, while `processed` excludes it.
        count(metrics_.events_applied);
        if (auto pushed = out.push(event); !pushed) {
            scratch_.clear();  // later events are dropped
            return Unexpected(std::move(pushed.error()));
        }
        ++processed;
    }
    // Clearing on every exit keeps scratch_ empty between calls.
    scratch_.clear();
    return processed;
}

}  // namespace qx::exec
