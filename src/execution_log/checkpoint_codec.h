// The byte form of a checkpoint (layout in execution_checkpoint.h) and its checksum.
//
// The canonical encoding writes the reserved bytes as zero, the kill switch as 0 or 1 and every
// FixedAscii padding byte as zero. The checksum is FNV-1a 64 over the canonical encoding with
// the checksum field zero, so a file whose reserved bytes, padding or kill-switch byte differ
// from the canonical ones still loads when its checksum was computed that way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "execution_log/execution_checkpoint.h"
#include "execution_log/log_error.h"
#include "execution_log/payload_fields.h"

namespace qx::exec {

// The ASCII bytes every checkpoint starts with.
inline constexpr char kCheckpointMagic[4] = {'Q', 'C', 'H', 'K'};

// The canonical bytes, with the checksum field as the checkpoint holds it.
std::vector<std::uint8_t> encode_checkpoint(const ExecutionCheckpoint& checkpoint);

// FNV-1a 64 of the canonical encoding with the checksum field taken as zero. Hashes the
// fields as they are encoded, without building the bytes.
std::uint64_t checkpoint_checksum(const ExecutionCheckpoint& checkpoint) noexcept;

// One order record (289 bytes); side and status are checked as soon as they are read.
LogResult<OrderState> decode_order_state(PayloadReader& reader);
// One position record (164 bytes).
LogResult<CheckpointPosition> decode_checkpoint_position(PayloadReader& reader);

// Decodes a whole checkpoint, checking in this order: magic ("invalid checkpoint magic"),
// schema version ("unsupported checkpoint schema version {}"), the fields and records, no
// bytes after the checksum ("trailing WAL payload bytes"), and finally the checksum
// ("checkpoint checksum mismatch"). Ending inside any of it is "truncated WAL payload". Room
// for the records is reserved only as far as the remaining bytes can hold them, so a hostile
// count cannot cause a huge allocation.
LogResult<ExecutionCheckpoint> decode_checkpoint(std::span<const std::uint8_t> bytes);

}  // namespace qx::exec
