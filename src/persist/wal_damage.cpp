/*
 * Turns a Damage record into one line of text for people. The line names the segment and its file
 * name, then the frame and byte offset when the damage lies inside a frame, then the kind, and
 * finally the expected and found numbers for gaps and missing segments.
 */
#include "persist/wal_damage.h"

namespace qx::persist::wal {
namespace {

// Keeps what follows the last '/', so "root/seg.qxmw" gives "seg.qxmw". A path without '/' is
// returned whole, and one ending in '/' gives an empty name.
std::string last_component(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* damage_kind_text(DamageKind kind) noexcept {
    switch (kind) {
        case DamageKind::BadMagicOrVersion:
            return "bad frame magic or version";
        case DamageKind::SequenceGap:
            return "sequence gap";
        case DamageKind::ChainMismatch:
            return "checksum chain mismatch";
        case DamageKind::ChecksumMismatch:
            return "checksum mismatch";
        case DamageKind::TornFrame:
            return "torn frame";
        case DamageKind::MissingSegment:
            return "missing segment";
        case DamageKind::UnsealedPredecessor:
            return "previous segment not sealed";
    }
    // Reached only for a value outside the listed enumerators, since every case above returns.
    return "damage";
}

std::string describe_damage(const Damage& damage) {
    std::string out = "segment " + std::to_string(damage.segment);
    if (!damage.path.empty()) {
        out += " (" + last_component(damage.path) + ")";
    }
    // Frame 0 marks segment-level damage, which lies before any frame and so has no frame index or
    // offset to print.
    if (damage.frame > 0) {
        out +=
            ", frame " + std::to_string(damage.frame) + " at byte " + std::to_string(damage.offset);
    }
    out += ": ";
    out += damage_kind_text(damage.kind);
    // Only these two kinds fill expected and found; for the others both stay 0 and are not
    // printed.
    if (damage.kind == DamageKind::SequenceGap) {
        out += " (expected " + std::to_string(damage.expected) + ", found " +
               std::to_string(damage.found) + ")";
    } else if (damage.kind == DamageKind::MissingSegment) {
        out += " (expected segment " + std::to_string(damage.expected) + ")";
    }
    return out;
}

}  // namespace qx::persist::wal
