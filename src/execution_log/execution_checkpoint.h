// A checkpoint of the order manager: a full snapshot of its orders (and positions it carries
// for its owner) as of one log sequence. Stored as one ".qxchk" file:
//   0 "QCHK" | 4 schema_version u16 (1) | 6 two reserved bytes | 8 checkpoint_id u64
//   16 generation u64 | 24 wal_sequence u64 | 32 route_config_hash u64 | 40 kill_switch u8
//   41 order count u32 | 45 position count u32 | 49 orders (289 bytes each)
//   then positions (164 bytes each) | then checksum u64
// The checksum is FNV-1a 64 over the canonical encoding of the decoded contents with the
// checksum field zero, not over the file's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "execution_core/execution_symbol.h"
#include "execution_core/fixed_ascii.h"
#include "execution_core/order_records.h"
#include "support/int128.h"

namespace qx::exec {

inline constexpr std::uint16_t kCheckpointSchemaVersion = 1;
inline constexpr std::size_t kCheckpointFixedLen = 57;  // head, counts and checksum
inline constexpr std::size_t kCheckpointOrderLen = 289;
inline constexpr std::size_t kCheckpointPositionLen = 164;
inline constexpr const char* kCheckpointExtension = "qxchk";

// A position record the order manager's owner stores with a checkpoint. This library decodes,
// carries and counts positions and interprets none of their fields.
struct CheckpointPosition {
    FixedAscii<32> first_id;
    FixedAscii<32> second_id;
    ExecutionSymbol symbol;
    std::uint64_t value_1 = 0;
    std::uint64_t value_2 = 0;
    std::uint64_t value_3 = 0;
    Int128 amount = 0;
    std::int64_t value_4 = 0;

    friend bool operator==(const CheckpointPosition&, const CheckpointPosition&) = default;
};

struct ExecutionCheckpoint {
    std::uint16_t schema_version = kCheckpointSchemaVersion;
    std::uint64_t checkpoint_id = 0;
    std::uint64_t generation = 0;
    // The last log sequence the checkpoint includes; recovery replays only later records.
    std::uint64_t wal_sequence = 0;
    std::uint64_t route_config_hash = 0;
    bool kill_switch = false;
    std::vector<OrderState> orders;
    std::vector<CheckpointPosition> positions;
    std::uint64_t checksum = 0;

    friend bool operator==(const ExecutionCheckpoint&, const ExecutionCheckpoint&) = default;
};

// One checkpoint file found in a directory.
struct CheckpointManifest {
    std::string path;
    std::uint64_t checkpoint_id = 0;
    std::uint64_t generation = 0;
    std::uint64_t wal_sequence = 0;

    friend bool operator==(const CheckpointManifest&, const CheckpointManifest&) = default;
};

}  // namespace qx::exec
