// What the log knows about one segment file, and the segment file names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "persist/wal_io_error.h"
#include "support/segment_root.h"

namespace qx::persist::wal {

// Segment numbers start at 1; each new segment takes the previous number + 1.
using MarketDataWalSegmentId = std::uint64_t;

struct MarketDataWalSegmentMetadata {
    std::optional<std::uint64_t> first_sequence;  // absent while the segment is empty
    std::optional<std::uint64_t> last_sequence;
    std::string path;
    MarketDataWalSegmentId id = 0;
    std::uint64_t bytes = 0;   // total bytes of complete frames
    std::uint64_t frames = 0;  // number of complete frames
    // Checksum field of the last frame; for an empty segment, the chain value it was created
    // with.
    std::uint32_t last_checksum = 0;
    bool sealed = false;  // the last frame is a seal frame

    friend bool operator==(const MarketDataWalSegmentMetadata&,
                           const MarketDataWalSegmentMetadata&) = default;
};

inline constexpr std::string_view kSegmentFilePrefix = "segment-";
inline constexpr std::string_view kSegmentFileSuffix = ".qxmw";
inline constexpr std::string_view kManifestFileName = "manifest.qxmm";

// The log's segment root: segment names padded to 20 digits; a name with the segment prefix
// and suffix whose number is bad or 0, or two files of one id, make the root unreadable; only
// regular files count; the Never sync mode still syncs segments at their end and new directory
// entries.
inline constexpr SegmentRootLayout kMarketDataWalLayout{
    .log_name = "market-data WAL",
    .names = {kSegmentFilePrefix, kSegmentFileSuffix, 20},
    .refuse_bad_names = true,
    .refuse_zero_id = true,
    .refuse_duplicate_ids = true,
    .regular_files_only = true,
    .never = NeverMeans::NoRecordSyncs,
};

// "segment-" + the id zero-padded to 20 decimal digits + ".qxmw".
std::string segment_file_name(MarketDataWalSegmentId id);

// True for names the log treats as segment files: "segment-" prefix, ".qxmw" suffix, longer
// than 12 characters.
bool looks_like_segment_file_name(std::string_view name) noexcept;

}  // namespace qx::persist::wal
