/*
 * Walks a log root's listed segments in id order, scanning each with the chain expectations the
 * previous scan left, and folds every clean scan into one SegmentChainScan through add_segment.
 * The first failing scan ends the walk, except that with LiveTail::InUse a torn record at the end
 * of the newest segment, while a writer holds the root, is treated as unfinished and that
 * segment's sound records are kept.
 */
#include "execution_log/segment_chain.h"

#include <utility>

#include "execution_log/log_writer_presence.h"
#include "support/saturating.h"

namespace qx::exec {
namespace {

// A probe that fails says nothing about a writer, so damage stays damage.
bool writer_holds(const std::string& root) {
    // A failed probe counts as no writer.
    LogResult<bool> held = log_root_in_use(root);
    return held && *held;
}

void add_segment(SegmentChainScan& chain, WalSegmentId id, const SegmentScan& scan) {
    SegmentScan& totals = chain.totals;
    totals.records = sat_add(totals.records, scan.records);
    totals.bytes = sat_add(totals.bytes, scan.bytes);
    // An empty segment has no first sequence, so the first segment that holds a record sets it.
    if (!totals.first_sequence) {
        totals.first_sequence = scan.first_sequence;
    }
    // Segments without records move neither the last sequence nor last_segment_with_records.
    if (scan.last_sequence) {
        totals.last_sequence = scan.last_sequence;
        chain.last_segment_with_records = id;
    }
    // Taken from every scan, empty ones included, since an empty scan returns the expectations it
    // was given.
    totals.next_sequence = scan.next_sequence;
    totals.next_link = scan.next_link;
    // One entry per segment added, so extents[i] belongs to ids[i] for the cleanly scanned prefix.
    chain.extents.push_back(scan.bytes);
}

}  // namespace

LogResult<SegmentChainScan> scan_segment_root(const std::string& root, LiveTail live) {
    // Looked at before the lengths are taken: a writer seen here may be the one whose record
    // the newest length cuts through.
    const bool writer_at_listing = live == LiveTail::InUse && writer_holds(root);
    LogResult<SegmentListing> listing = list_segments(root);
    if (!listing) {
        return Unexpected(std::move(listing.error()));
    }
    SegmentChainScan chain;
    chain.ids = std::move(listing->ids);
    chain.in_use = writer_at_listing;
    for (std::size_t i = 0; i < chain.ids.size(); ++i) {
        const WalSegmentId id = chain.ids[i];
        SegmentPrefixScan scan =
            scan_segment_prefix(segment_path(root, id), listing->lengths[i],
                                chain.totals.next_sequence, chain.totals.next_link);
        if (scan.failure) {
            const bool newest = i + 1 == chain.ids.size();
            if (live == LiveTail::InUse && newest && scan.torn &&
                (writer_at_listing || writer_holds(root))) {
                chain.in_use = true;
                // Example: a read length of 4096 bytes with 4000 bytes of sound records leaves 96
                // unfinished bytes.
                chain.unfinished_bytes = scan.length - scan.scan.bytes;
                add_segment(chain, id, scan.scan);
                break;
            }
            // On damage the failing segment's sound records are not added to the totals.
            chain.failure = std::move(scan.failure);
            break;
        }
        add_segment(chain, id, scan.scan);
    }
    return chain;
}

}  // namespace qx::exec
