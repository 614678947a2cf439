// The byte form of a checkpoint (layout in execution_checkpoint.h) and its checksum.
//
// The canonical encoding writes the reserved bytes as zero, the kill switch as 0 or 1 and every
// FixedAscii padding byte as zero. The checksum is FNV-1a 64 over the canonical encoding with
// the checksum field zero, so a file whose reserved bytes, padding or kill-switch byte differ
// from the canonical ones still loads when its checksum was computed that way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "execution_log/execution_checkpoint.h"
#include "execution_log/log_error.h"
#include "execution_log/payload_fields.h"
#include "support/fnv.h"

namespace qx::exec {

// The ASCII bytes every checkpoint starts with.
inline constexpr char kCheckpointMagic[4] = {'Q', 'C', 'H', 'K'};

// The canonical bytes, with the checksum field as the checkpoint holds it.
std::vector<std::uint8_t> encode_checkpoint(const ExecutionCheckpoint& checkpoint);

// FNV-1a 64 of the canonical encoding with the checksum field taken as zero. Hashes the
// fields as they are encoded, without building the bytes.
std::uint64_t checkpoint_checksum(const ExecutionCheckpoint& checkpoint) noexcept;

// The checkpoint checksum computed piece by piece as a reader meets the fields: the head with
// its counts, every order and every position in file order, then finish(). Equal to
// checkpoint_checksum of the checkpoint those pieces make up.
class CheckpointChecksum {
  public:
    void head(const ExecutionCheckpoint& checkpoint, std::uint32_t order_count,
              std::uint32_t position_count) noexcept;
    void order(const OrderState& order) noexcept;
    void position(const CheckpointPosition& position) noexcept;
    std::uint64_t finish() const noexcept;

  private:
    std::uint64_t hash_ = kFnv1a64Offset;
};

// The head: magic, schema version, reserved bytes, the four identifiers, the kill switch and
// the two counts.
inline constexpr std::size_t kCheckpointHeadLen = 49;

// The order and position counts a checkpoint's head gives.
struct CheckpointCounts {
    std::uint32_t orders = 0;
    std::uint32_t positions = 0;
};

// The length a checkpoint with these counts has: 57 bytes, 289 per order, 164 per position.
inline constexpr std::uint64_t checkpoint_length(CheckpointCounts counts) noexcept {
    return kCheckpointFixedLen + std::uint64_t{counts.orders} * kCheckpointOrderLen +
           std::uint64_t{counts.positions} * kCheckpointPositionLen;
}

// The longest checkpoint the format can describe (both counts at their largest).
inline constexpr std::uint64_t kMaxCheckpointLen = checkpoint_length({0xFFFFFFFFu, 0xFFFFFFFFu});

// Decodes the head, the 49 bytes before the first order record, into `checkpoint` (id,
// generation, sequence, hash, kill switch) with decode_checkpoint's checks and messages, and
// returns the counts.
LogResult<CheckpointCounts> decode_checkpoint_head(PayloadReader& reader,
                                                   ExecutionCheckpoint& checkpoint);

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
