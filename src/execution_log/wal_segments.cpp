#include "execution_log/wal_segments.h"

#include <algorithm>
#include <utility>

#include "support/decimal.h"
#include "support/fs.h"
#include "support/utf8.h"

namespace qx::exec {
namespace {

constexpr std::string_view kPrefix = "wal-";
constexpr std::string_view kSuffix = ".qxwal";
constexpr std::size_t kPaddedDigits = 12;

}  // namespace

std::string segment_file_name(WalSegmentId id) {
    const std::string digits = std::to_string(id);
    std::string name;
    name.reserve(kPrefix.size() + std::max(digits.size(), kPaddedDigits) + kSuffix.size());
    name.append(kPrefix);
    if (digits.size() < kPaddedDigits) {
        name.append(kPaddedDigits - digits.size(), '0');
    }
    name.append(digits);
    name.append(kSuffix);
    return name;
}

std::string segment_path(const std::string& root, WalSegmentId id) {
    return fs::join(root, segment_file_name(id));
}

std::optional<WalSegmentId> parse_segment_file_name(std::string_view name) {
    if (!is_valid_utf8(name) || name.size() <= kPrefix.size() + kSuffix.size() ||
        !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return parse_unsigned_decimal(digits);
}

LogResult<std::vector<WalSegmentId>> list_segment_ids(const std::string& root) {
    std::vector<WalSegmentId> ids;
    if (!fs::metadata(root)) {
        return ids;
    }
    fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
    if (!entries) {
        return log_failure(std::move(entries.error()));
    }
    for (const fs::DirEntry& entry : *entries) {
        if (const std::optional<WalSegmentId> id = parse_segment_file_name(entry.name)) {
            ids.push_back(*id);
        }
    }
    std::sort(ids.begin(), ids.end());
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
    for (std::size_t i = listing.ids.size(); i-- > 0;) {
        if (fs::Result<fs::Metadata> meta = fs::metadata(segment_path(root, listing.ids[i]))) {
            listing.lengths[i] = meta->size;
        }
    }
    return listing;
}

}  // namespace qx::exec
