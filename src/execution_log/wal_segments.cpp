/*
 * Maps order-manager log segment ids to file names and back, and lists the segments of a log root.
 * Names come from the shared kOrderManagerLogLayout, so building, parsing and listing all use one
 * naming scheme. list_segment_ids turns the layout's directory listing into ids. list_segments
 * builds on it and adds each segment's length, read newest first.
 */
#include "execution_log/wal_segments.h"

#include <utility>

#include "support/fs.h"

namespace qx::exec {

std::string segment_file_name(WalSegmentId id) {
    return format_segment_name(kOrderManagerLogLayout.names, id);
}

std::string segment_path(const std::string& root, WalSegmentId id) {
    return fs::join(root, segment_file_name(id));
}

std::optional<WalSegmentId> parse_segment_file_name(std::string_view name) {
    const ParsedSegmentName parsed = parse_segment_name(kOrderManagerLogLayout.names, name);
    // Every result other than a plain id match gives nullopt, whatever the reason the name was not
    // read as an id.
    if (parsed.match != ParsedSegmentName::Match::Id) {
        return std::nullopt;
    }
    return parsed.id;
}

LogResult<std::vector<WalSegmentId>> list_segment_ids(const std::string& root) {
    // The layout refuses no name, so only listing the directory can fail.
    auto listed = list_segment_files(root, kOrderManagerLogLayout);
    if (!listed) {
        // Only the system text of the listing failure is kept; it becomes a log failure carrying
        // that text.
        return log_failure(std::move(listed.error().io_text));
    }
    std::vector<WalSegmentId> ids;
    ids.reserve(listed->size());
    for (const ListedSegment& segment : *listed) {
        ids.push_back(segment.id);
    }
    return ids;
}

LogResult<SegmentListing> list_segments(const std::string& root) {
    LogResult<std::vector<WalSegmentId>> ids = list_segment_ids(root);
    if (!ids) {
        return Unexpected(std::move(ids.error()));
    }
    SegmentListing listing;
    listing.ids = std::move(*ids);
    listing.lengths.resize(listing.ids.size());
    // The loop counts down from the last index to 0. Because `i-- > 0` tests before it decrements,
    // an empty listing runs no iteration and the unsigned index never wraps into the body. With 3
    // ids the body sees i = 2, 1, 0, so the newest segment is measured first.
    for (std::size_t i = listing.ids.size(); i-- > 0;) {
        // When metadata cannot be read, the entry stays the empty optional that resize left there,
        // and the listing as a whole still succeeds.
        if (fs::Result<fs::Metadata> meta = fs::metadata(segment_path(root, listing.ids[i]))) {
            listing.lengths[i] = meta->size;
        }
    }
    return listing;
}

}  // namespace qx::exec
