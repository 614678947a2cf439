/*
 * Turns consecutive trade prices into log returns held in a bounded history. The noise variance is
 * read from the first and second differences of those returns.
 */
#include "core/microstructure_noise.h"

#include <cmath>

namespace qx {

void MicrostructureNoise::on_trade(std::int64_t price, std::int64_t /*size*/) {
    if (returns_.window() == 0) {
        return;
    }
    // With no previous price the trade compares with itself and records ln(1) = 0. The price is
    // stored before the positivity check, so a non-positive price still becomes the next
    // comparison base.
    const std::int64_t previous = last_price_.value_or(price);
    last_price_ = price;
    if (previous <= 0 || price <= 0) {
        return;
    }
    returns_.push(std::log(static_cast<double>(price) / static_cast<double>(previous)));
}

NoiseSnapshot MicrostructureNoise::snapshot() const {
    NoiseSnapshot s;
    const std::size_t n = returns_.size();
    if (n < kMinReturns) {
        return s;
    }
    double a = 0;  // first differences
    for (std::size_t i = 1; i < n; ++i) {
        const double d = returns_[i] - returns_[i - 1];
        a += d * d;
    }
    double b = 0;  // second differences
    for (std::size_t i = 2; i < n; ++i) {
        const double d = returns_[i] - returns_[i - 2];
        b += d * d;
    }
    // The estimate is 0.5 × (mean squared first difference − 0.5 × mean squared second
    // difference), each mean taken over its own count (n − 1 and n − 2). kMinReturns of 4 keeps
    // both counts positive.
    const double estimate =
        0.5 * (a / static_cast<double>(n - 1) - 0.5 * b / static_cast<double>(n - 2));
    // Negative estimates (and a NaN one) mean no measurable noise.
    s.noise_variance = estimate > 0 ? estimate : 0.0;
    s.signal_to_noise = s.noise_variance > 0 ? 1.0 / s.noise_variance : 0.0;
    return s;
}

}  // namespace qx
