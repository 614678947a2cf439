// Volume-synchronised probability of informed trading: trades fill buckets of a fixed volume,
// and each closed bucket records how one-sided its flow was. A bounded history of those bucket
// imbalances gives the current value, its mean, spread and z-score.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct VpinSnapshot {
    double vpin = 0;         // newest bucket imbalance
    double vpin_zscore = 0;  // (newest - mean) / population std, 0 without variance
    double vpin_mean = 0;
    double vpin_std = 0;
    bool is_toxic = false;  // |z| above the toxicity threshold
    std::uint64_t bucket_count = 0;
};

class VpinTracker {
  public:
    static constexpr double kToxicZ = 2.0;

    // `bucket_volume` above the signed 64-bit range is held at its maximum; a window of 0
    // ignores every trade.
    VpinTracker(std::uint64_t bucket_volume, std::size_t window);

    // Adds a trade's buy and sell quantities to the open bucket. Once the bucket holds its
    // volume it closes (at most one bucket per trade) and the overshoot is carried over,
    // scaled in proportion, into the next bucket.
    void on_trade(std::int64_t buy, std::int64_t sell);

    VpinSnapshot snapshot() const;
    // The newest bucket imbalance, 0 before the first bucket closes.
    double latest_vpin() const noexcept { return imbalances_.empty() ? 0.0 : imbalances_.back(); }

    std::int64_t bucket_volume() const noexcept { return bucket_volume_; }
    std::int64_t buy_accumulator() const noexcept { return buy_; }
    std::int64_t sell_accumulator() const noexcept { return sell_; }
    std::size_t bucket_count() const noexcept { return imbalances_.size(); }
    std::size_t storage_bytes() const noexcept { return imbalances_.storage_bytes(); }

  private:
    std::int64_t bucket_volume_;
    std::int64_t buy_ = 0;
    std::int64_t sell_ = 0;
    BoundedHistory<double> imbalances_;
};

}  // namespace qx
