// The segment files of an order-manager log root. A segment is named "wal-{id}.qxwal" with the
// id in decimal, zero-padded to at least 12 digits; segments are read in ascending id order.
// Readers accept any decimal spelling of the id ("wal-7.qxwal", "wal-+7.qxwal") when listing,
// but always open a segment under its canonical padded name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution_log/log_error.h"
#include "support/segment_root.h"

namespace qx::exec {

using WalSegmentId = std::uint64_t;

// The log's segment root: names padded to 12 digits; any other entry, a name whose number is
// bad included, is skipped, whatever kind of entry it is; ids are listed as found (0 and
// repeated ids too); the Never sync mode syncs nothing at all.
inline constexpr SegmentRootLayout kOrderManagerLogLayout{
    .log_name = "order-manager log",
    .names = {"wal-", ".qxwal", 12},
    .never = NeverMeans::NoSyncs,
};

// "wal-000000000042.qxwal" for 42; ids of more than 12 digits are written in full.
std::string segment_file_name(WalSegmentId id);

// The root joined with the canonical file name of `id`.
std::string segment_path(const std::string& root, WalSegmentId id);

// The id a directory entry names, or nullopt when the name is not a segment name: it must be
// valid UTF-8, start with "wal-", end with ".qxwal", and hold between them a decimal number
// of 64 bits (digits only, one optional leading "+", no overflow). Padding is optional.
std::optional<WalSegmentId> parse_segment_file_name(std::string_view name);

// The ids of the segments in `root`, ascending. A root whose metadata cannot be read (a missing
// root) has no segments; failing to open or read the directory is a journal error with the
// system's text. Whether an entry is a file is not checked. Differently padded names of one
// id are all kept, so the id appears more than once.
LogResult<std::vector<WalSegmentId>> list_segment_ids(const std::string& root);

// The segments of a root as one moment saw them, with the length each had then.
struct SegmentListing {
    std::vector<WalSegmentId> ids;  // as list_segment_ids gives them
    // The length of each listed segment (under its canonical name), or none when its metadata
    // could not be read (reading it will say why).
    std::vector<std::optional<std::uint64_t>> lengths;
};

// list_segment_ids, then the lengths, taken newest segment first. A writer never appends to a
// segment again once a newer one exists, so every length taken after a newer segment's covers
// all that was written before that segment's first record: read up to these lengths, the
// segments hold one prefix of the log even while a writer appends and moves to new segments.
LogResult<SegmentListing> list_segments(const std::string& root);

}  // namespace qx::exec
