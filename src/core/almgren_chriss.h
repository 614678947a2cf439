// Almgren-Chriss impact coefficients: the magnitude of the regression slope of price change on
// signed size over the recent window, split 30 % permanent and 70 % temporary.
#pragma once

#include <cstddef>

#include "core/bounded_history.h"

namespace qx {

struct AlmgrenChrissSnapshot {
    double permanent_impact_coef = 0.0;
    double temporary_impact_coef = 0.0;

    friend bool operator==(const AlmgrenChrissSnapshot&, const AlmgrenChrissSnapshot&) = default;
};

class AlmgrenChriss {
  public:
    static constexpr std::size_t kMinSamples = 10;
    static constexpr double kPermanentShare = 0.3;
    static constexpr double kTemporaryShare = 0.7;

    explicit AlmgrenChriss(std::size_t window) : samples_(window) {}

    void on_trade(double price_change, double signed_size);

    // Both zero with fewer than 10 trades or when the signed sizes do not vary.
    AlmgrenChrissSnapshot snapshot() const noexcept;

    std::size_t size() const noexcept { return samples_.size(); }
    std::size_t storage_bytes() const noexcept { return samples_.storage_bytes(); }

  private:
    struct Sample {
        double price_change;
        double signed_size;
    };
    BoundedHistory<Sample> samples_;
};

}  // namespace qx
