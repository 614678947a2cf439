/*
 * Computes shape statistics of a TradedVolumeMap in two passes over its prices. The first pass
 * sums the total in 128 bits. The second accumulates entropy, the second and third central
 * moments, the node counts and the ten highest prices, which TopPrices keeps in sorted order.
 */
#include "core/volume_profile_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "support/int128.h"
#include "support/json_writer.h"

namespace qx {

namespace {

constexpr std::size_t kTopPrices = 10;
constexpr std::size_t kMaxTopPricesBytes = 511;
constexpr double kSkewFloor = 2.220446049250313e-16;

// The highest prices seen so far with their volumes, highest first.
class TopPrices {
  public:
    void offer(std::int64_t price, std::int64_t volume) noexcept {
        // A full list skips any price not above its lowest; map prices are distinct, so no price
        // is offered twice.
        if (count_ == kTopPrices && price <= items_[count_ - 1].first) {
            return;
        }
        // Appends while the list is not full, else reuses the lowest slot, then shifts lower
        // prices down. Example: a full list ending in 100 that is offered 105 drops 100 and moves
        // every kept price below 105 down one slot.
        std::size_t at = count_ < kTopPrices ? count_++ : kTopPrices - 1;
        while (at > 0 && items_[at - 1].first < price) {
            items_[at] = items_[at - 1];
            --at;
        }
        items_[at] = {price, volume};
    }

    std::string json() const {
        JsonWriter w;
        w.begin_object();
        for (std::size_t i = 0; i < count_; ++i) {
            w.key(std::to_string(items_[i].first)).i64(items_[i].second);
        }
        w.end_object();
        std::string text = std::move(w).take();
        // A cut text would not be a JSON object any more.
        return count_ == 0 || text.size() > kMaxTopPricesBytes ? std::string("{}") : text;
    }

  private:
    std::array<std::pair<std::int64_t, std::int64_t>, kTopPrices> items_{};
    std::size_t count_ = 0;
};

}  // namespace

VolumeProfileStats volume_profile_stats(const TradedVolumeMap& profile) {
    VolumeProfileStats stats;
    Int128 total = 0;
    // Summing in 128 bits keeps the total exact however many int64 volumes are held.
    profile.for_each([&](std::int64_t, std::int64_t volume) { total += volume; });
    if (total < 1) {
        return stats;
    }
    const double t = static_cast<double>(total);
    const double n = static_cast<double>(profile.size());
    const double mean = t / n;
    double p_log_p = 0.0;
    double m2 = 0.0;
    double m3 = 0.0;
    TopPrices top;
    profile.for_each([&](std::int64_t price, std::int64_t volume) {
        const double v = static_cast<double>(volume);
        if (volume > 0) {
            const double p = v / t;
            p_log_p += p * std::log(p);
        }
        // Prices with zero or negative volume still count toward n, the mean and the low-volume
        // nodes.
        if (v > 1.2 * mean) {
            ++stats.high_volume_nodes;
        }
        if (v < 0.5 * mean) {
            ++stats.low_volume_nodes;
        }
        const double d = v - mean;
        m2 += d * d;
        m3 += d * d * d;
        top.offer(price, volume);
    });
    stats.entropy = -p_log_p / std::log(n);
    stats.skew = m2 == 0.0 ? 0.0 : m3 / std::max(std::pow(m2, 1.5), kSkewFloor);
    stats.top_prices_json = top.json();
    return stats;
}

}  // namespace qx
