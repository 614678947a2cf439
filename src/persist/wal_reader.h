// Reading a market-data write-ahead log back: every segment of a root is scanned in order and
// its data frames are decoded into normalized records, for replay tools and checks. The log is
// read as it stands; damage is reported, not repaired.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "persist/market_data_segmented/segment_root.h"
#include "persist/normalized_codec/codec_error.h"
#include "persist/normalized_codec/normalized_record.h"
#include "persist/wal_io_error.h"

namespace qx::persist::wal {

struct ReadSummary {
    MarketDataWalRootReport report;  // the inspection of the root (clean, gaps, torn tail, ...)
    std::uint64_t records = 0;       // data frames decoded and handed over
    std::uint64_t undecodable = 0;   // data frames whose payload is not a valid QXNE record
    // Complete frames (seal frames included) left out because they lie at or after the log's
    // first damage; 0 when the whole log was read.
    std::uint64_t skipped_frames = 0;
};

// How much of a root a read hands over: every complete frame as it stands, damaged ones
// included, or only the clean prefix - the frames before the report's `first_damage`.
enum class ReadScope { WholeLog, CleanPrefix };

// Hands every decodable data frame of `root` to `on_record` in log order, with its WAL
// sequence; seal frames are skipped and frames that do not decode are counted. Frames are read
// one at a time (Cursor), so memory does not grow with the log. Inspection and scan errors
// are returned; a missing root reads as empty.
using RecordSink = std::function<void(std::uint64_t wal_sequence, NormalizedMarketDataRecord&&)>;

Result<ReadSummary> read_normalized(const std::string& root, const RecordSink& on_record);

// Reads the segments of a root already inspected (`report` from inspect_segment_root, so a
// caller that verifies the root first scans it once more, not twice), within `scope`.
Result<ReadSummary> read_inspected(MarketDataWalRootReport report, const RecordSink& on_record,
                                   ReadScope scope);

}  // namespace qx::persist::wal
