/*
 * Lists a root's segment files and folds them, in the order listed, into one report. Each segment
 * is scanned starting from the sequence and checksum chain where the previous nonempty segment
 * ended, so a break in either across files shows up in that segment's scan. Breaks between files,
 * meaning an id that is not its predecessor's plus one or an unsealed predecessor, each add one
 * gap. Such a break becomes the first damage when nothing earlier was damaged. Totals saturate
 * rather than wrap.
 */
#include "persist/market_data_segmented/segment_root.h"

#include <utility>

#include "persist/wal_frame.h"
#include "persist/wal_scan.h"
#include "support/fs.h"
#include "support/saturating.h"

namespace qx::persist::wal {
namespace {

// Only I/O failures fall out of the switch, becoming an OS error with the listing's text; naming
// failures become invalid-data errors.
Error listing_error(const SegmentListingError& e) {
    switch (e.kind) {
        case SegmentListingError::Kind::Io:
            break;
        case SegmentListingError::Kind::BadName:
            return Error::invalid_data("invalid market-data WAL segment filename");
        case SegmentListingError::Kind::ZeroId:
            return Error::invalid_data("market-data WAL segment id is zero");
        case SegmentListingError::Kind::DuplicateId:
            return Error::invalid_data("duplicate market-data WAL segment id");
    }
    return Error::os(e.io_text);
}

}  // namespace

Result<MarketDataWalRootReport> inspect_segment_root(const std::string& root) {
    MarketDataWalRootReport report;
    Expected<std::vector<ListedSegment>, SegmentListingError> listed =
        list_segment_files(root, kMarketDataWalLayout);
    if (!listed) {
        return Unexpected(listing_error(listed.error()));
    }

    // These start at 1 and 0 and advance only after a segment that holds a complete frame, so an
    // empty segment passes its predecessor's values on to the next one.
    std::uint64_t next_expected = 1;
    std::uint32_t chain = 0;
    const MarketDataWalSegmentMetadata* previous = nullptr;
    for (const ListedSegment& listed_segment : *listed) {
        const MarketDataWalSegmentId id = listed_segment.id;
        const std::string path = fs::join(root, listed_segment.name);
        Result<MarketDataWalScanSummary> scan =
            scan_market_data_wal_into_from(path, next_expected, chain, nullptr);
        if (!scan) {
            return Unexpected(scan.error());
        }
        // Example: ids 1, 2, 4 give an expected id of 3 at the third file, so it is reported as
        // MissingSegment with expected 3 and found 4.
        const std::uint64_t expected_id = previous == nullptr ? 1 : previous->id + 1;
        const bool missing = id != expected_id;
        const bool unsealed = previous != nullptr && !previous->sealed;
        if (missing || unsealed) {
            report.clean = false;
            report.sequence_gaps = sat_add(report.sequence_gaps, std::uint64_t{1});
            // Only the first damage is kept; a break before a segment is recorded ahead of any
            // damage its scan found inside it.
            if (!report.first_damage) {
                Damage d;
                d.kind = missing ? DamageKind::MissingSegment : DamageKind::UnsealedPredecessor;
                if (missing) {
                    d.expected = expected_id;
                    d.found = id;
                }
                report.first_damage = std::move(d);
            }
        }
        if (!report.first_damage && scan->first_damage) {
            report.first_damage = std::move(scan->first_damage);
        }
        // Damage that still carries segment 0 is attributed to the segment being processed; damage
        // tied to an earlier segment keeps its id.
        if (report.first_damage && report.first_damage->segment == 0) {
            report.first_damage->segment = id;
            report.first_damage->path = path;
        }

        MarketDataWalSegmentMetadata meta;
        meta.id = id;
        meta.path = path;
        meta.frames = scan->frames;
        meta.bytes = scan->bytes;
        meta.last_sequence = scan->last_sequence;
        if (scan->frames > 0) {
            // The first sequence is not read from the file: a nonempty segment is taken to start
            // at the sequence its scan was told to expect.
            meta.first_sequence = next_expected;
        }
        meta.last_checksum = scan->last_checksum;
        // An empty segment is never sealed; a nonempty one is sealed only when its last complete
        // frame is a seal frame.
        meta.sealed = scan->frames > 0 && scan->last_kind == kSegmentSealKind;

        report.frames = sat_add(report.frames, scan->frames);
        report.bytes = sat_add(report.bytes, scan->bytes);
        report.integrity_failures = sat_add(report.integrity_failures, scan->integrity_failures);
        report.sequence_gaps = sat_add(report.sequence_gaps, scan->sequence_gaps);
        report.clean = report.clean && scan->clean;
        report.truncated_tail = report.truncated_tail || scan->truncated_tail;
        if (scan->last_sequence) {
            report.last_sequence = scan->last_sequence;
            next_expected = sat_add(*scan->last_sequence, std::uint64_t{1});
            chain = scan->last_checksum;
        }
        report.segments.push_back(std::move(meta));
        // Taken after push_back, because the push may move earlier elements; it is read only
        // before the next push.
        previous = &report.segments.back();
    }
    return report;
}

}  // namespace qx::persist::wal
