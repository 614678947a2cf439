// Where a market-data write-ahead log stops being clean: the first damaged place found while
// verifying a segment file or a segment root, and its description for people.
#pragma once

#include <cstdint>
#include <string>

namespace qx::persist::wal {

enum class DamageKind {
    BadMagicOrVersion,    // the frame header does not start with QXMW of this version
    SequenceGap,          // the frame's WAL sequence is not the one expected next
    ChainMismatch,        // its previous-checksum field does not match the frame before it
    ChecksumMismatch,     // its checksum does not match its header and payload
    TornFrame,            // the file ends inside the frame
    MissingSegment,       // segment ids do not run 1, 2, 3, ... (first id not 1, or a hole)
    UnsealedPredecessor,  // a segment follows one that was never sealed
};

// Short text for the kind: "checksum mismatch", "torn frame", ...
const char* damage_kind_text(DamageKind kind) noexcept;

struct Damage {
    DamageKind kind = DamageKind::ChecksumMismatch;
    // 1-based index of the damaged frame in its segment file; 0 when the damage lies before
    // the segment's first frame (the two segment-level kinds).
    std::uint64_t frame = 0;
    std::uint64_t offset = 0;  // byte offset of that frame in its file
    // For a sequence gap the expected and the found WAL sequence; for a missing segment the
    // expected and the found segment id; 0 otherwise.
    std::uint64_t expected = 0;
    std::uint64_t found = 0;
    // Filled by the root inspection: the segment holding the damage.
    std::uint64_t segment = 0;
    std::string path;

    friend bool operator==(const Damage&, const Damage&) = default;
};

// "segment 2 (segment-00000000000000000002.qxmw), frame 3 at byte 192: checksum mismatch";
// a sequence gap adds "(expected 21, found 41)", a missing segment reads
// "segment 3 (...): missing segment (expected segment 2)".
std::string describe_damage(const Damage& damage);

}  // namespace qx::persist::wal
