// The directory of a segmented write-ahead log (its segment root), as both logs share it: the
// layout each log describes once (its name in messages, its segment names, how strictly it
// lists them, what its Never sync mode leaves out), listing a root's segments in id order,
// making the root and new segment files durably, syncing a segment a writer leaves, and the
// bookkeeping of moving on to the next segment. The writer's lock is in segment_root_lock.h.
//
// Where the two logs differ, the layout says so, and the code here serves both:
//   - a name with the segment prefix and suffix but a bad number (or the id 0, or an id two
//     files share) fails the listing of one log and is skipped (or kept) by the other;
//   - one log lists regular files only, the other whatever the entry is;
//   - one log's Never mode still syncs segments and directory entries, the other's syncs nothing.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"
#include "support/fs.h"
#include "support/saturating.h"
#include "support/segment_names.h"
#include "support/sync_policy.h"

namespace qx {

struct SegmentRootLayout {
    // How the log names itself in its messages ("<log name> root is locked by another
    // writer: <root>", "<log name> segment id space is exhausted").
    std::string_view log_name;
    SegmentNameFormat names;
    bool refuse_bad_names = false;      // a bad number fails the listing (else: skipped)
    bool refuse_zero_id = false;        // the id 0 fails the listing (else: listed)
    bool refuse_duplicate_ids = false;  // two files of one id fail the listing (else: both listed)
    bool regular_files_only = false;    // links, directories and others are skipped
    NeverMeans never = NeverMeans::NoSyncs;
};

// One segment file found in a root: its id and the name it was listed under (which need not be
// the canonical one when the layout accepts any padding).
struct ListedSegment {
    std::uint64_t id = 0;
    std::string name;

    friend bool operator==(const ListedSegment&, const ListedSegment&) = default;
};

struct SegmentListingError {
    enum class Kind : std::uint8_t {
        Io,           // the directory could not be listed; `io_text` says why
        BadName,      // refuse_bad_names, and a segment name's number is bad
        ZeroId,       // refuse_zero_id, and a segment name holds 0
        DuplicateId,  // refuse_duplicate_ids, and two names hold one id
    };
    Kind kind = Kind::Io;
    std::string io_text;
};

// The segments of `root` sorted by id (names of one id by name). A root whose metadata cannot be
// read (a missing root) has no segments. Entries are taken in the directory's name order, so
// with several bad names the first by name is the one reported.
Expected<std::vector<ListedSegment>, SegmentListingError> list_segment_files(
    const std::string& root, const SegmentRootLayout& layout);

// Creates the root and its missing parents; `durable`: every directory created is synced into
// its parent.
fs::Status make_segment_root(const std::string& root, bool durable);

// Creates segment file `name` in `root` (create-new: an existing file is an error) and, when
// `durable`, syncs the root so that the new entry, and with it records synced into the file
// later, survives a crash. The file is handed over in `out` as soon as it exists, so a caller
// whose directory sync failed still holds the file it made.
fs::Status create_segment_file(const std::string& root, std::string_view name, bool durable,
                               fs::File& out);

// fdatasyncs a segment file that the caller does not hold open (one it leaves behind, or one a
// stopped writer left).
fs::Status sync_segment_file(const std::string& path);

// Whether a segment holding `bytes` must be left before `incoming` more bytes go in: it holds
// something and the sum (saturating) passes `target`. An empty segment takes anything.
inline bool segment_is_full(std::uint64_t bytes, std::uint64_t incoming,
                            std::uint64_t target) noexcept {
    return bytes > 0 && sat_add(bytes, incoming) > target;
}

// The id after `id`, or nullopt when `id` is the largest there is.
constexpr std::optional<std::uint64_t> next_segment_id(std::uint64_t id) noexcept {
    if (id == std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    return id + 1;
}

// "<log name> segment id space is exhausted".
std::string segment_ids_exhausted_text(const SegmentRootLayout& layout);

}  // namespace qx
