#include "persist/market_data_segmented/segment_metadata.h"

#include <cstdio>

#include "support/decimal.h"

namespace qx::persist::wal {

std::string segment_file_name(MarketDataWalSegmentId id) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(id));
    std::string name(kSegmentFilePrefix);
    name += digits;
    name += kSegmentFileSuffix;
    return name;
}

bool looks_like_segment_file_name(std::string_view name) noexcept {
    return name.size() > 12 && name.starts_with(kSegmentFilePrefix) &&
           name.ends_with(kSegmentFileSuffix);
}

Result<MarketDataWalSegmentId> parse_segment_file_name(std::string_view name) {
    const auto invalid = [] {
        return Unexpected(Error::invalid_data("invalid market-data WAL segment filename"));
    };
    if (!looks_like_segment_file_name(name)) {
        return invalid();
    }
    std::string_view digits =
        name.substr(kSegmentFilePrefix.size(),
                    name.size() - kSegmentFilePrefix.size() - kSegmentFileSuffix.size());
    const std::optional<std::uint64_t> id = parse_unsigned_decimal(digits);
    if (!id) {
        return invalid();
    }
    if (*id == 0) {
        return Unexpected(Error::invalid_data("market-data WAL segment id is zero"));
    }
    return *id;
}

}  // namespace qx::persist::wal
