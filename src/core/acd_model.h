// Autoregressive conditional duration model of trade arrivals: the mean inter-trade duration,
// the implied intensity, and (alpha, beta) fitted by a coarse grid search of the exponential
// quasi-likelihood.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct AcdSnapshot {
    double mean_duration_ns = 0;
    double intensity = 0;  // 1 / max(mean duration, 1)
    double alpha = 0;
    double beta = 0;
};

class ACDModel {
  public:
    static constexpr std::size_t kMinDurations = 5;
    // The parameters reported when no grid pair has a finite likelihood.
    static constexpr double kFallbackParameter = 0.3;

    explicit ACDModel(std::size_t window) : durations_(window) {}

    // Records ts - previous_ts in nanoseconds (0 when ts is earlier). Ignored when previous_ts
    // is 0 (no earlier trade) or the window is 0.
    void on_trade(std::uint64_t ts, std::uint64_t previous_ts);

    AcdSnapshot snapshot() const;

    std::size_t duration_count() const noexcept { return durations_.size(); }
    std::size_t storage_bytes() const noexcept { return durations_.storage_bytes(); }

  private:
    // Quasi-log-likelihood of (alpha, beta) around mean duration mu; -inf when a conditional
    // duration is not positive.
    double score(double alpha, double beta, double mu) const;

    BoundedHistory<double> durations_;
};

}  // namespace qx
