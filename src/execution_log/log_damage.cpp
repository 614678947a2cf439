/*
 * Turns a failed segment-chain scan into a located damage report by rescanning the failing segment
 * up to its first bad record. It also formats that report as one line of text.
 */
#include "execution_log/log_damage.h"

#include <optional>

namespace qx::exec {

LogDamage locate_log_damage(const std::string& root, const SegmentChainScan& chain) {
    LogDamage damage;
    if (chain.failure) {
        damage.message = log_message(*chain.failure);
    }
    // This is the default when no failing segment is listed: the sequence comes from the chain
    // totals, with segment and offset left at 0.
    damage.sequence = chain.totals.next_sequence;
    // Every segment before the failing one was scanned cleanly and has its extent.
    const std::size_t failing = chain.extents.size();
    // The count of clean extents is the index of the failing segment: two extents mean ids[2].
    if (failing >= chain.ids.size()) {
        return damage;
    }
    damage.segment = chain.ids[failing];
    // Rescans starting from the chain's expected sequence and link, so the checks match the first
    // scan.
    const SegmentPrefixScan again =
        scan_segment_prefix(segment_path(root, damage.segment), std::nullopt,
                            chain.totals.next_sequence, chain.totals.next_link);
    damage.sound_part = again.scan;
    damage.sequence = again.scan.next_sequence;
    damage.offset = again.scan.bytes;
    return damage;
}

std::string describe_log_damage(const LogDamage& damage) {
    return "segment " + segment_file_name(damage.segment) + ", record sequence " +
           std::to_string(damage.sequence) + ", byte offset " + std::to_string(damage.offset) +
           ": " + damage.message;
}

}  // namespace qx::exec
