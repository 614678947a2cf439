/*
 * Lists a segment root by parsing each entry name with the layout's format, filtering or refusing
 * entries by the layout's flags, and sorting the rest by id. It also creates the root and new
 * segment files, syncing the directory when durable, and fdatasyncs a segment by opening it again
 * read-only. Entries are checked one at a time, and the first refusal returns at once with no
 * list.
 */
#include "support/segment_root.h"

#include <algorithm>
#include <utility>

namespace qx {
namespace {

// Regular file, not reached through a symbolic link.
bool is_plain_file(const std::string& path) {
    // A failed metadata read counts as not plain.
    const fs::Result<fs::Metadata> m = fs::symlink_metadata(path);
    return m && m->is_file;
}

Unexpected<SegmentListingError> refused(SegmentListingError::Kind kind) {
    return Unexpected(SegmentListingError{kind, {}});
}

}  // namespace

Expected<std::vector<ListedSegment>, SegmentListingError> list_segment_files(
    const std::string& root, const SegmentRootLayout& layout) {
    using Kind = SegmentListingError::Kind;
    using Match = ParsedSegmentName::Match;
    std::vector<ListedSegment> segments;
    // Any failure to read the root's metadata gives an empty list, not only a missing root.
    if (!fs::metadata(root)) {
        return segments;
    }
    fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
    if (!entries) {
        return Unexpected(SegmentListingError{Kind::Io, std::move(entries.error())});
    }
    for (fs::DirEntry& entry : *entries) {
        const ParsedSegmentName parsed = parse_segment_name(layout.names, entry.name);
        if (parsed.match == Match::None) {
            continue;
        }
        // This runs before the BadNumber check, so with regular_files_only a badly numbered
        // directory or link is skipped rather than failing the listing.
        if (layout.regular_files_only && !is_plain_file(fs::join(root, entry.name))) {
            continue;
        }
        if (parsed.match == Match::BadNumber) {
            if (layout.refuse_bad_names) {
                return refused(Kind::BadName);
            }
            continue;
        }
        // This runs before duplicates are looked for, so two files holding id 0 report ZeroId.
        if (parsed.id == 0 && layout.refuse_zero_id) {
            return refused(Kind::ZeroId);
        }
        segments.push_back({parsed.id, std::move(entry.name)});
    }
    // Breaking ties by name makes the order independent of the directory's order: "seg-01" sorts
    // before "seg-1".
    std::sort(segments.begin(), segments.end(), [](const ListedSegment& a, const ListedSegment& b) {
        return a.id != b.id ? a.id < b.id : a.name < b.name;
    });
    if (layout.refuse_duplicate_ids) {
        const auto same_id = [](const ListedSegment& a, const ListedSegment& b) {
            return a.id == b.id;
        };
        // After the sort, equal ids sit next to each other, so one pass finds any duplicate.
        if (std::adjacent_find(segments.begin(), segments.end(), same_id) != segments.end()) {
            return refused(Kind::DuplicateId);
        }
    }
    return segments;
}

fs::Status make_segment_root(const std::string& root, bool durable) {
    return durable ? fs::create_dir_all_synced(root) : fs::create_dir_all(root);
}

fs::Status create_segment_file(const std::string& root, std::string_view name, bool durable,
                               fs::File& out) {
    fs::Result<fs::File> f = fs::File::create_new(fs::join(root, name));
    if (!f) {
        return Unexpected(std::move(f.error()));
    }
    // `out` is assigned only after the create succeeds, so a failed create leaves it as it was.
    out = std::move(*f);
    // Without this a crash could lose the file's entry, and with it records already synced.
    if (durable) {
        return fs::sync_dir(root);
    }
    return {};
}

fs::Status sync_segment_file(const std::string& path) {
    // A read-only open is enough for fdatasync.
    fs::Result<fs::File> f = fs::File::open_read(path);
    if (!f) {
        return Unexpected(std::move(f.error()));
    }
    return f->sync_data();
}

std::string segment_ids_exhausted_text(const SegmentRootLayout& layout) {
    return std::string(layout.log_name) + " segment id space is exhausted";
}

}  // namespace qx
