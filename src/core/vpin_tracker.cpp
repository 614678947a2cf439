/*
 * Accumulates buy and sell volume into a bucket and, each time the bucket fills, records its
 * imbalance relative to the bucket volume in a bounded history. snapshot derives the mean, the
 * population standard deviation and the z-score of the newest value from that history in two
 * passes.
 */
#include "core/vpin_tracker.h"

#include <cmath>
#include <limits>

#include "support/float_to_int.h"
#include "support/saturating.h"

namespace qx {

namespace {

constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

// |a - b| exactly, as an unsigned value (the difference of two int64 always fits in 64 bits).
std::uint64_t abs_difference(std::int64_t a, std::int64_t b) noexcept {
    return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                  : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

VpinTracker::VpinTracker(std::uint64_t bucket_volume, std::size_t window)
    : bucket_volume_(bucket_volume > static_cast<std::uint64_t>(kMaxI64)
                         ? kMaxI64
                         : static_cast<std::int64_t>(bucket_volume)),
      imbalances_(window) {}

void VpinTracker::on_trade(std::int64_t buy, std::int64_t sell) {
    const std::int64_t v = bucket_volume_;
    if (v <= 0 || imbalances_.window() == 0) {
        return;
    }
    buy_ = sat_add(buy_, buy);
    sell_ = sat_add(sell_, sell);
    const std::int64_t total = sat_add(buy_, sell_);
    if (total < v) {
        return;
    }
    // The imbalance uses the whole accumulators, overshoot included, divided by the bucket volume.
    // Example: bucket 100 with buy 80 and sell 40 records 0.4, and f = 20 / 120 carries about 13.3
    // buy and 6.7 sell into the next bucket.
    imbalances_.push(static_cast<double>(abs_difference(buy_, sell_)) / static_cast<double>(v));
    // total >= v > 0, so the overshoot neither overflows nor divides by zero.
    const double f = static_cast<double>(total - v) / static_cast<double>(total);
    buy_ = saturating_trunc_i64(static_cast<double>(buy_) * f);
    sell_ = saturating_trunc_i64(static_cast<double>(sell_) * f);
}

VpinSnapshot VpinTracker::snapshot() const {
    VpinSnapshot s;
    const std::size_t n = imbalances_.size();
    if (n == 0) {
        return s;
    }
    double sum = 0;
    imbalances_.for_each([&](double x) { sum += x; });
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    imbalances_.for_each([&](double x) { squares += (x - mean) * (x - mean); });
    const double variance = squares / static_cast<double>(n);
    const double std_dev = std::sqrt(variance);
    const double newest = imbalances_.back();
    s.vpin = newest;
    // A single bucket, or all-equal imbalances, has zero variance, so the z-score is 0 and
    // is_toxic stays false.
    s.vpin_zscore = variance > 0 ? (newest - mean) / std_dev : 0.0;
    s.vpin_mean = mean;
    s.vpin_std = std_dev;
    s.is_toxic = std::fabs(s.vpin_zscore) > kToxicZ;
    s.bucket_count = n;
    return s;
}

}  // namespace qx
