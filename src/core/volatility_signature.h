// Variance of returns measured over increasing lags (a volatility signature plot): for each lag
// L, the mean squared difference between returns L apart. The optimal lag is the first lag at
// which that variance drops by more than 5 % from the previous lag's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct VolSignaturePoint {
    std::uint32_t lag = 0;
    double rv = 0;
};

struct VolSignatureSnapshot {
    static constexpr std::size_t kMaxPoints = 10;

    std::array<VolSignaturePoint, kMaxPoints> points{};
    std::size_t point_count = 0;  // the first point_count entries of `points` are valid
    std::uint32_t optimal_lag = 0;
};

class VolatilitySignature {
  public:
    static constexpr std::array<std::uint32_t, VolSignatureSnapshot::kMaxPoints> kLags = {
        1, 2, 3, 5, 10, 20, 30, 50, 75, 100};
    static constexpr std::size_t kMinReturns = 4;

    explicit VolatilitySignature(std::size_t window) : returns_(window) {}

    // Records one log return; a window of 0 ignores every return.
    void on_return(double r) { returns_.push(r); }

    // Points for every lag below the number of returns (none with fewer than four returns).
    VolSignatureSnapshot snapshot() const;

    std::size_t return_count() const noexcept { return returns_.size(); }
    std::size_t storage_bytes() const noexcept { return returns_.storage_bytes(); }

  private:
    BoundedHistory<double> returns_;
};

}  // namespace qx
