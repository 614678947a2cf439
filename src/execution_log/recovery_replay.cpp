/*
 * Applies recovered commands and events to the state the replay was built with, counting only
 * those that succeed, and turns the finished replay into a RecoveryResult. apply_command
 * dispatches on the command's alternative to submit or mark_pending, and apply_event hands the
 * event to apply_recovered_event over the same order table. finish moves the state out of the
 * replay, so it must be the last call on it.
 */
#include "execution_log/recovery_replay.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/saturating.h"

namespace qx::exec {

LogResult<void> RecoveryReplay::apply_command(const WalCommand& command) {
    // Each alternative is picked at compile time, and the static_assert on the last branch makes a
    // new WalCommand alternative fail to compile instead of being reported as a legacy command.
    LogResult<void> applied = std::visit(
        [&](const auto& c) -> LogResult<void> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, OrderRequest>) {
                return submit(c);
            } else if constexpr (std::is_same_v<T, CancelRequest>) {
                return mark_pending(c.orig_client_order_id, "cancel", OrderStatus::PendingCancel,
                                    c.ts_ns);
            } else if constexpr (std::is_same_v<T, AmendRequest>) {
                return mark_pending(c.orig_client_order_id, "amend", OrderStatus::PendingReplace,
                                    c.ts_ns);
            } else {
                static_assert(std::is_same_v<T, LegacyWalCommand>);
                return log_failure(std::string("legacy ") + journal_command_kind_name(c.kind) +
                                   " command " + std::string(c.client_order_id.text()) +
                                   " lacks the full payload required for recovery");
            }
        },
        command);
    // The counter moves only on success, so a failed command leaves commands_seen as it was.
    if (applied) {
        commands_seen_ = sat_add(commands_seen_, std::uint64_t{1});
    }
    return applied;
}

LogResult<void> RecoveryReplay::apply_event(const ExecutionEvent& event) {
    LogResult<void> applied = apply_recovered_event(state_.orders, event);
    if (applied) {
        events_applied_ = sat_add(events_applied_, std::uint64_t{1});
    }
    return applied;
}

LogResult<void> RecoveryReplay::submit(const OrderRequest& request) {
    // The lookup covers every order already in the state, including those the replay started from,
    // so a submit repeating a checkpointed order's id fails too.
    if (state_.orders.find(request.client_order_id) != nullptr) {
        return log_failure("duplicate recovered submit command " +
                           std::string(request.client_order_id.text()));
    }
    state_.orders.append(new_order_state(request));
    return {};
}

LogResult<void> RecoveryReplay::mark_pending(const ClientOrderId& orig_client_order_id,
                                             const char* command, OrderStatus pending,
                                             std::uint64_t ts_ns) {
    OrderState* order = state_.orders.find(orig_client_order_id);
    // Copied before the checks because both failure messages need the id text.
    const std::string id(orig_client_order_id.text());
    if (order == nullptr) {
        return log_failure("recovered command references unknown order " + id);
    }
    // Checked only after the order is known to exist; a terminal order is left unchanged.
    if (is_terminal(order->status)) {
        return log_failure(std::string("recovered ") + command +
                           " command references terminal order " + id);
    }
    // Only the status and timestamp change; quantities, prices and ids stay as they were.
    order->status = pending;
    order->updated_ts_ns = ts_ns;
    return {};
}

LogResult<RecoveryResult> RecoveryReplay::finish(std::optional<WalSequence> log_last_sequence,
                                                 WalSequence replay_start, RecoveryFlags flags,
                                                 std::optional<WalSequence> checkpoint_wal_sequence,
                                                 const ReplayStatistics& statistics) && {
    // Example: a checkpoint at wal_sequence 40 and a log ending at 40 give replay_start 41 and no
    // replayed record, so actual falls back to 40 and matches; had the log ended at 45, 40 against
    // 45 fails. With no checkpoint and no record, actual is none and the message reads "actual 0".
    if (log_last_sequence) {
        const std::optional<WalSequence> actual =
            statistics.last_sequence ? statistics.last_sequence : checkpoint_wal_sequence;
        if (!actual || *actual != *log_last_sequence) {
            return log_failure("recovery latest sequence mismatch: expected " +
                               std::to_string(*log_last_sequence) + ", actual " +
                               std::to_string(actual.value_or(0)));
        }
    }
    RecoveryResult result;
    result.log_last_sequence = log_last_sequence;
    result.replay_start = replay_start;
    result.state = std::move(state_);
    result.replay = statistics;
    result.commands_seen = commands_seen_;
    result.events_applied = events_applied_;
    // With the default flags (not reconciled, held) reconciliation stays required and submissions
    // stay disabled; submissions are enabled only when reconciled and not held.
    result.venue_reconciliation_required = !flags.venue_reconciled;
    result.submissions_enabled = flags.venue_reconciled && !flags.submissions_held;
    return result;
}

}  // namespace qx::exec
