/*
 * Turns a damage record from a root inspection into one line of text. damage_kind_text maps each
 * kind to a fixed phrase, and describe_damage builds "segment N (file), frame F at byte O: kind",
 * adding expected and found values for the kinds that carry them.
 */
#include "persist/market_data_wal_damage.h"


namespace qx::persist {
namespace {

// Keeps only the part after the last slash, so the message names the segment file and not the
// whole root path; a path without a slash comes back whole.
std::string last_component(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* damage_kind_text(MarketDataWalDamageKind kind) noexcept {
    switch (kind) {
        case MarketDataWalDamageKind::BadMagicOrVersion:
            return "bad frame magic or version";
        case MarketDataWalDamageKind::SequenceGap:
            return "sequence gap";
        case MarketDataWalDamageKind::ChainMismatch:
            return "checksum chain mismatch";
        case MarketDataWalDamageKind::ChecksumMismatch:
            return "checksum mismatch";
        case MarketDataWalDamageKind::TornFrame:
            return "torn frame";
        case MarketDataWalDamageKind::MissingSegment:
            return "missing segment";
        case MarketDataWalDamageKind::UnsealedPredecessor:
            return "previous segment not sealed";
    }
    // Reached only for a value outside the listed kinds, such as one cast from an out-of-range
    // integer.
    return "damage";
}

std::string describe_damage(const MarketDataWalDamage& damage) {
    std::string out = "segment " + std::to_string(damage.segment);
    if (!damage.path.empty()) {
        out += " (" + last_component(damage.path) + ")";
    }
    // A frame of 0 leaves out the frame and byte part, so a damage at segment level reads just
    // "segment N: kind".
    if (damage.frame > 0) {
        out += ", frame " + std::to_string(damage.frame) + " at byte " +
               std::to_string(damage.offset);
    }
    out += ": ";
    out += damage_kind_text(damage.kind);
    // Only sequence gaps use both expected and found; a missing segment uses only expected, and
    // every other kind adds nothing.
    if (damage.kind == MarketDataWalDamageKind::SequenceGap) {
        out += " (expected " + std::to_string(damage.expected) + ", found " +
               std::to_string(damage.found) + ")";
    } else if (damage.kind == MarketDataWalDamageKind::MissingSegment) {
        out += " (expected segment " + std::to_string(damage.expected) + ")";
    }
    return out;
}

}  // namespace qx::persist
