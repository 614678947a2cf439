// Where an order-manager log stops being sound: the segment holding its first bad record, the
// sequence that record should carry, its byte offset in the segment, and the reader's message
// for it. The integrity report keeps its counts and verdict as they are; this is the position
// beside them, for people and tools that must find the damage.
#pragma once

#include <cstdint>
#include <string>

#include "execution_core/wal_record_header.h"
#include "execution_log/segment_chain.h"
#include "execution_log/segment_scan.h"
#include "execution_log/wal_segments.h"

namespace qx::exec {

struct LogDamage {
    WalSegmentId segment = 0;  // the listed id; the file is segment_file_name(segment)
    // One after the last sound record: what the bad record should carry (its own header may
    // be the damaged part, so the chain says which record it is).
    WalSequence sequence = 1;
    std::uint64_t offset = 0;  // byte offset of the bad record in its segment file
    std::string message;       // the reader's message, unchanged
    // The sound records of that segment before the bad one; their chain expectations are
    // those after the last sound record of the whole log.
    SegmentScan sound_part;

    friend bool operator==(const LogDamage&, const LogDamage&) = default;
};

// The position of `chain`'s failure, which must be set. The failing segment is the one after
// those scanned cleanly; it is scanned again from where they ended, up to its first bad record
// (a bounded window, like every segment read).
LogDamage locate_log_damage(const std::string& root, const SegmentChainScan& chain);

// "segment wal-000000000002.qxwal, record sequence 4, byte offset 318: <message>".
std::string describe_log_damage(const LogDamage& damage);

}  // namespace qx::exec
