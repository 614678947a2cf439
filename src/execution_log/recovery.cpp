/*
 * Replays records that are already decoded in memory on top of the checkpoint's state, or an empty
 * state, and hands the outcome to RecoveryReplay::finish. Unlike LogReader, it stops at the first
 * command or event the replay refuses and returns that error at once.
 */
#include "execution_log/recovery.h"

#include <utility>

#include "execution_log/recovered_oms_state.h"
#include "execution_log/recovery_replay.h"

namespace qx::exec {

LogResult<RecoveryResult> finish_decoded_recovery(
    std::optional<WalSequence> log_last_sequence, WalSequence replay_start, RecoveryFlags flags,
    const std::optional<ExecutionCheckpoint>& checkpoint,
    std::span<const DecodedRecoveryRecord> records, const ReplayStatistics& statistics) {
    RecoveryReplay replay(checkpoint ? RecoveredOmsState::from_checkpoint(*checkpoint)
                                     : RecoveredOmsState{});
    for (const DecodedRecoveryRecord& record : records) {
        const LogResult<void> applied = std::holds_alternative<WalCommand>(record)
                                            ? replay.apply_command(std::get<WalCommand>(record))
                                            : replay.apply_event(std::get<ExecutionEvent>(record));
        if (!applied) {
            return Unexpected(applied.error());
        }
    }
    // finish receives the checkpoint's sequence, or none when recovery started without a
    // checkpoint.
    std::optional<WalSequence> checkpoint_wal_sequence;
    if (checkpoint) {
        checkpoint_wal_sequence = checkpoint->wal_sequence;
    }
    return std::move(replay).finish(log_last_sequence, replay_start, flags, checkpoint_wal_sequence,
                                    statistics);
}

}  // namespace qx::exec
