// Recovery of the order manager's state from its checkpoint directory and log directory.
//
// recover_execution_state runs the whole procedure, first failure wins:
//   1. inspect the log directory; any damage is "segmented WAL integrity validation failed";
//   2. with a checkpoint directory ("checkpoint root does not exist: {}" when unreadable), list
//      its checkpoints (any bad one fails the listing) and load the latest again;
//   3. a required checkpoint that is absent is "recovery requires a valid checkpoint";
//   4. replay starts after the checkpoint's wal_sequence (saturating), or at 1;
//   5. read the segments the inspection listed, in order, each up to where the inspection found
//      its sound records to end ("segmented WAL root does not exist: {}" when the root is
//      unreadable), checking the sequence and link chain of every record from sequence 1 on,
//      decoding the records from the replay start on, and replaying their commands and events
//      (records of kinds 7 to 9 are read but not kept);
//   6. finish: the replay must end at the log's last sequence.
// Reading errors come before replay errors whatever their position in the log, exactly as if
// every record were decoded before the first was replayed; the records are nevertheless
// replayed as they are read, through a bounded window of one segment at a time, so recovery
// holds neither a whole segment nor all the decoded records at once. Because both passes read
// the segments as the inspection listed them, a writer appending meanwhile changes nothing
// recovery sees: a live log recovers the prefix its integrity report found sound.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "execution_core/order_records.h"
#include "execution_core/wal_record_header.h"
#include "execution_log/execution_checkpoint.h"
#include "execution_log/log_damage.h"
#include "execution_log/log_error.h"
#include "execution_log/recovery_result.h"
#include "execution_log/wal_payload.h"

namespace qx::exec {

// One log record selected for replay: a command or an event, kept in log order.
using DecodedRecoveryRecord = std::variant<WalCommand, ExecutionEvent>;

// Replays `records` in order onto the checkpoint's state (or the empty state), then checks
// that the replay reached the log's last sequence and sets the flags' outcomes.
LogResult<RecoveryResult> finish_decoded_recovery(
    std::optional<WalSequence> log_last_sequence, WalSequence replay_start, RecoveryFlags flags,
    const std::optional<ExecutionCheckpoint>& checkpoint,
    std::span<const DecodedRecoveryRecord> records, const ReplayStatistics& statistics);

// The whole procedure above. `checkpoint_root` absent means recovery without checkpoints.
LogResult<RecoveryResult> recover_execution_state(const std::string& wal_root,
                                                  const std::optional<std::string>& checkpoint_root,
                                                  bool require_checkpoint,
                                                  RecoveryFlags flags = {});

// What recover_sound_prefix recovered, and where it stopped.
struct SoundPrefixRecovery {
    RecoveryResult result;
    std::optional<LogDamage> stopped_at;  // the log's first damage; none when the log is sound
};

// The same procedure over the sound records of a damaged log: the records before the first
// damage (the segments scanned cleanly, then the failing segment up to its first bad record)
// are taken as the whole log, so the replay must end at the last of them; the segments after
// the damage are not read. A sound log recovers exactly as with recover_execution_state. Meant
// for an operator salvaging what a damaged log still holds; the host's own recovery refuses
// damage.
LogResult<SoundPrefixRecovery> recover_sound_prefix(
    const std::string& wal_root, const std::optional<std::string>& checkpoint_root,
    bool require_checkpoint, RecoveryFlags flags = {});

}  // namespace qx::exec
