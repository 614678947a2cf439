#include "persist/market_data_wal_reader.h"

#include <optional>
#include <utility>
#include <vector>

#include "persist/market_data_wal_frame.h"
#include "persist/market_data_wal_scan.h"
#include "persist/normalized_codec/normalized_decoder.h"

namespace qx::persist {

WalResult<MarketDataWalReadSummary> read_normalized_market_data_wal(
    const std::string& root, const MarketDataWalRecordSink& on_record) {
    WalResult<MarketDataWalRootReport> report = inspect_segment_root(root);
    if (!report) {
        return Unexpected(report.error());
    }
    return read_inspected_market_data_wal(std::move(*report), on_record,
                                          MarketDataWalReadScope::WholeLog);
}

WalResult<MarketDataWalReadSummary> read_inspected_market_data_wal(
    MarketDataWalRootReport report, const MarketDataWalRecordSink& on_record,
    MarketDataWalReadScope scope) {
    MarketDataWalReadSummary summary;
    summary.report = std::move(report);
    // Where the clean prefix ends: the damaged segment and the first frame left out of it.
    const std::optional<MarketDataWalDamage>& damage = summary.report.first_damage;
    const bool prefix_only = scope == MarketDataWalReadScope::CleanPrefix && damage.has_value();
    std::uint64_t taken_frames = 0;
    std::vector<MarketDataWalRecord> frames;
    std::uint64_t next = 1;
    std::uint32_t chain = 0;
    for (const MarketDataWalSegmentMetadata& segment : summary.report.segments) {
        if (prefix_only && segment.id > damage->segment) {
            break;
        }
        frames.clear();
        MarketDataWalFilter all;
        all.records = &frames;
        WalResult<MarketDataWalScanSummary> scan =
            scan_market_data_wal_into_from(segment.path, next, chain, &all);
        if (!scan) {
            return Unexpected(scan.error());
        }
        if (scan->last_sequence) {
            next = *scan->last_sequence + 1;
            chain = scan->last_checksum;
        }
        if (prefix_only && segment.id == damage->segment) {
            const std::uint64_t keep = damage->frame > 0 ? damage->frame - 1 : 0;
            if (frames.size() > keep) {
                frames.resize(static_cast<std::size_t>(keep));
            }
        }
        taken_frames += frames.size();
        for (const MarketDataWalRecord& frame : frames) {
            if (frame.kind == kMarketDataWalKindSegmentSeal) {
                continue;
            }
            NormalizedDecodeResult decoded = decode_normalized_wal_record(frame);
            if (!decoded) {
                ++summary.undecodable;
                continue;
            }
            ++summary.records;
            on_record(frame.wal_sequence, std::move(*decoded));
        }
    }
    if (prefix_only && summary.report.frames > taken_frames) {
        summary.skipped_frames = summary.report.frames - taken_frames;
    }
    return summary;
}

}  // namespace qx::persist
