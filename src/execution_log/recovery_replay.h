// Replays logged commands and events, one at a time in log order, onto a recovered state, and
// closes the replay with the check that it ended where the log ends.
//
// Command rules:
//   a legacy (version 1) command cannot be replayed: "legacy {kind} command {id} lacks the full
//     payload required for recovery";
//   Submit appends a new PendingNew order, unless any order already holds its id: "duplicate
//     recovered submit command {id}";
//   Cancel and Amend set the order named by orig_client_order_id to PendingCancel or
//     PendingReplace (nothing else changes; an amend's quantity and price are not applied):
//     "recovered command references unknown order {id}" when there is none, "recovered cancel
//     command references terminal order {id}" (or amend) when it is finished.
// The first failure ends the replay; the replay must not be fed after a failure.
#pragma once

#include <cstdint>
#include <optional>

#include "execution_core/order_records.h"
#include "execution_core/wal_record_header.h"
#include "execution_log/log_error.h"
#include "execution_log/recovered_oms_state.h"
#include "execution_log/recovery_result.h"
#include "execution_log/wal_payload.h"

namespace qx::exec {

class RecoveryReplay {
  public:
    explicit RecoveryReplay(RecoveredOmsState start) : state_(std::move(start)) {}

    // A command; on success commands_seen + 1 (saturating).
    LogResult<void> apply_command(const WalCommand& command);
    // An event (apply_recovered_event); on success events_applied + 1 (saturating).
    LogResult<void> apply_event(const ExecutionEvent& event);

    const RecoveredOmsState& state() const noexcept { return state_; }
    std::uint64_t commands_seen() const noexcept { return commands_seen_; }
    std::uint64_t events_applied() const noexcept { return events_applied_; }

    // Ends the replay. When the log has a last sequence L, the replay must have reached it: the
    // actual position is the last replayed sequence when any record lay at or after the replay
    // start, else the checkpoint's wal_sequence, else none; a difference (or none) is "recovery
    // latest sequence mismatch: expected {L}, actual {actual or 0}". An empty log skips this.
    LogResult<RecoveryResult> finish(std::optional<WalSequence> log_last_sequence,
                                     WalSequence replay_start, RecoveryFlags flags,
                                     std::optional<WalSequence> checkpoint_wal_sequence,
                                     const ReplayStatistics& statistics) &&;

  private:
    LogResult<void> submit(const OrderRequest& request);
    LogResult<void> mark_pending(const ClientOrderId& orig_client_order_id, const char* command,
                                 OrderStatus pending, std::uint64_t ts_ns);

    RecoveredOmsState state_;
    std::uint64_t commands_seen_ = 0;
    std::uint64_t events_applied_ = 0;
};

}  // namespace qx::exec
