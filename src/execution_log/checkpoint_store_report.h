// What a checkpoint directory holds: how many checkpoint files, how many of them load, their
// bytes, and the latest valid one. Damage inside files is a finding of the report, not an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "execution_log/log_error.h"

namespace qx::exec {

// The identity of the latest valid checkpoint.
struct LatestCheckpoint {
    std::uint64_t checkpoint_id = 0;
    std::uint64_t wal_sequence = 0;
    std::uint64_t generation = 0;

    friend bool operator==(const LatestCheckpoint&, const LatestCheckpoint&) = default;
};

struct CheckpointStoreIntegrityReport {
    std::uint64_t files = 0;    // entries named like checkpoints
    std::uint64_t valid = 0;    // of those, the ones that load
    std::uint64_t invalid = 0;  // the ones that do not
    std::uint64_t bytes = 0;    // their lengths summed, saturating
    // The valid checkpoint with the greatest (wal_sequence, generation, checkpoint_id); on a
    // complete tie the first in directory order.
    std::optional<LatestCheckpoint> latest;
    bool clean = true;  // no invalid file

    friend bool operator==(const CheckpointStoreIntegrityReport&,
                           const CheckpointStoreIntegrityReport&) = default;
};

// Fails only when the root cannot be read ("checkpoint root does not exist: {root}"), cannot
// be listed (the I/O text), or an entry's metadata cannot be read (the I/O text).
LogResult<CheckpointStoreIntegrityReport> inspect_checkpoint_store_root(const std::string& root);

}  // namespace qx::exec
