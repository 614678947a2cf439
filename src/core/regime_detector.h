// Market regime from how far the newest spread, volatility and VPIN readings stand from their
// recent means (sample z-scores): 0 normal, 1 informed/toxic, 2 stressed, 3 quiet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct RegimeSnapshot {
    std::uint8_t regime = 0;
    double spread_z = 0;
    double vol_z = 0;
    double vpin_z = 0;
};

// 2 when spread and volatility are both above 3 sigma; else 1 when both are above 2 sigma and
// VPIN above 0.8; else 3 when all three are below -0.5; else 0.
std::uint8_t classify_regime(double spread_z, double vol_z, double vpin_z) noexcept;

class RegimeDetector {
  public:
    explicit RegimeDetector(std::size_t window) : metrics_(window) {}

    // Records one trade's readings together; a window of 0 ignores every call.
    void on_metrics(double spread_bps, double volatility, double vpin) {
        metrics_.push(Metrics{spread_bps, volatility, vpin});
    }

    RegimeSnapshot snapshot() const;

    std::size_t sample_count() const noexcept { return metrics_.size(); }
    std::size_t storage_bytes() const noexcept { return metrics_.storage_bytes(); }

  private:
    struct Metrics {
        double spread_bps;
        double volatility;
        double vpin;
    };

    BoundedHistory<Metrics> metrics_;
};

}  // namespace qx
