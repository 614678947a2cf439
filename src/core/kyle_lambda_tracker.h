// Kyle's lambda: the price impact of order flow, estimated by a least-squares regression of
// each trade's price change on its signed size over the recent window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct KyleLambdaSnapshot {
    double lambda_bps = 0.0;
    double r_squared = 0.0;
    double average_lambda_bps = 0.0;
    std::uint32_t sample_count = 0;

    friend bool operator==(const KyleLambdaSnapshot&, const KyleLambdaSnapshot&) = default;
};

class KyleLambdaTracker {
  public:
    explicit KyleLambdaTracker(std::size_t window) : samples_(window) {}

    void on_trade(std::int64_t signed_size, std::int64_t price_change);

    // The regression slope in basis points (lambda and average lambda are the same value), its
    // r-squared (0 when the price changes do not vary) and the number of pairs. All zero with
    // fewer than 3 pairs or when the signed sizes do not vary.
    KyleLambdaSnapshot snapshot() const noexcept;

    std::size_t size() const noexcept { return samples_.size(); }
    std::size_t storage_bytes() const noexcept { return samples_.storage_bytes(); }

  private:
    struct Pair {
        std::int64_t signed_size;
        std::int64_t price_change;
    };
    BoundedHistory<Pair> samples_;
};

}  // namespace qx
