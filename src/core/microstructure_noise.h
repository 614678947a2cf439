// Microstructure noise from trade-to-trade log returns: the variance of the noise component is
// estimated from how much first differences of returns exceed second differences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bounded_history.h"

namespace qx {

struct NoiseSnapshot {
    double noise_variance = 0;
    double signal_to_noise = 0;  // 1 / noise_variance, 0 without noise
};

class MicrostructureNoise {
  public:
    static constexpr std::size_t kMinReturns = 4;

    explicit MicrostructureNoise(std::size_t window) : returns_(window) {}

    // Records ln(price / previous price); the first trade records 0 and a non-positive price on
    // either side records nothing. The size is not used. A window of 0 ignores every trade.
    void on_trade(std::int64_t price, std::int64_t size);

    NoiseSnapshot snapshot() const;

    std::size_t return_count() const noexcept { return returns_.size(); }
    std::size_t storage_bytes() const noexcept { return returns_.storage_bytes(); }

  private:
    std::optional<std::int64_t> last_price_;
    BoundedHistory<double> returns_;
};

}  // namespace qx
