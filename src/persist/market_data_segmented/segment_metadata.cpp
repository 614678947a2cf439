/*
 * Binds the shared segment-name formatter and parser to this log's layout, so every name the log
 * writes is one it later recognizes.
 */
#include "persist/market_data_segmented/segment_metadata.h"

namespace qx::persist::wal {

std::string segment_file_name(MarketDataWalSegmentId id) {
    return format_segment_name(kMarketDataWalLayout.names, id);
}

bool looks_like_segment_file_name(std::string_view name) noexcept {
    return parse_segment_name(kMarketDataWalLayout.names, name).match !=
           ParsedSegmentName::Match::None;
}

}  // namespace qx::persist::wal
