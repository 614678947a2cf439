// A lead-lag estimate of price impact in the spirit of a vector autoregression of returns and
// order flow: how strongly the next return follows the current signed size (permanent impact),
// how strongly the next signed size follows the current one (flow persistence, reported as
// temporary impact), and the permanent share of the two.
#pragma once

#include <cstddef>

#include "core/bounded_history.h"

namespace qx {

struct HasbrouckSnapshot {
    double permanent_impact = 0.0;
    double temporary_impact = 0.0;
    double information_share = 0.0;

    friend bool operator==(const HasbrouckSnapshot&, const HasbrouckSnapshot&) = default;
};

class HasbrouckVAR {
  public:
    static constexpr std::size_t kMinSamples = 10;

    explicit HasbrouckVAR(std::size_t window) : samples_(window) {}

    // One trade: its log return and its signed size. Non-finite returns (from non-positive
    // prices) are kept and carry through to the readings.
    void on_trade(double log_return, double signed_size);

    // All zero with fewer than 10 trades or when either series does not vary.
    HasbrouckSnapshot snapshot() const noexcept;

    std::size_t size() const noexcept { return samples_.size(); }
    std::size_t storage_bytes() const noexcept { return samples_.storage_bytes(); }

  private:
    struct Sample {
        double log_return;
        double signed_size;
    };
    BoundedHistory<Sample> samples_;
};

}  // namespace qx
