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

namespace qx::persist {

struct MarketDataWalReadSummary {
    MarketDataWalRootReport report;  // the inspection of the root (clean, gaps, torn tail, ...)
    std::uint64_t records = 0;       // data frames decoded and handed over
    std::uint64_t undecodable = 0;   // data frames whose payload is not a valid QXNE record
    // Complete frames (seal frames included) left out because they lie at or after the log's
    // first damage; 0 when the whole log was read.
    std::uint64_t skipped_frames = 0;
};

// How much of a root a read hands over: every complete frame as it stands, damaged ones
// included, or only the clean prefix - the frames before the report's `first_damage`.
enum class MarketDataWalReadScope { WholeLog, CleanPrefix };

// Hands every decodable data frame of `root` to `on_record` in log order, with its WAL
// sequence; seal frames are skipped and frames that do not decode are counted. Frames are read
// one at a time (MarketDataWalCursor), so memory does not grow with the log. Inspection and scan errors
// are returned; a missing root reads as empty.
using MarketDataWalRecordSink =
    std::function<void(std::uint64_t wal_sequence, NormalizedMarketDataRecord&&)>;

WalResult<MarketDataWalReadSummary> read_normalized_market_data_wal(
    const std::string& root, const MarketDataWalRecordSink& on_record);

// Reads the segments of a root already inspected (`report` from inspect_segment_root, so a
// caller that verifies the root first scans it once more, not twice), within `scope`.
WalResult<MarketDataWalReadSummary> read_inspected_market_data_wal(
    MarketDataWalRootReport report, const MarketDataWalRecordSink& on_record,
    MarketDataWalReadScope scope);

}  // namespace qx::persist
