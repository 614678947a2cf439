// Shape statistics of a traded-volume profile: how evenly the volume is spread over its prices
// (normalised entropy), the skew of the per-price volumes, the counts of high- and low-volume
// nodes, and a small JSON object of the volume at the ten highest prices.
#pragma once

#include <cstdint>
#include <string>

#include "core/traded_volume_map.h"

namespace qx {

struct VolumeProfileStats {
    // -(sum of p ln p over prices with volume > 0, p = volume / total) / ln(prices); a profile
    // with one price divides by ln 1 = 0 and gives a non-finite value.
    double entropy = 0.0;
    // sum (v - mean)^3 / max((sum (v - mean)^2)^1.5, DBL_EPSILON); 0 when all volumes are equal.
    double skew = 0.0;
    std::uint64_t high_volume_nodes = 0;  // volume > 1.2 x mean
    std::uint64_t low_volume_nodes = 0;   // volume < 0.5 x mean
    // {"price":volume,...} for the up to 10 highest prices, highest first; "{}" when the total
    // is below 1 or the text would pass 511 bytes.
    std::string top_prices_json = "{}";
};

// All zero (and "{}") when the profile's total volume is below 1; the mean is total / prices
// over every price held, whatever its volume.
VolumeProfileStats volume_profile_stats(const TradedVolumeMap& profile);

}  // namespace qx
