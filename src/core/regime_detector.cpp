/*
 * Turns the window of per-trade spread, volatility and VPIN readings into sample z-scores of the
 * newest reading against the window's mean, then maps the three z-scores to a regime number
 * through classify_regime.
 */
#include "core/regime_detector.h"

#include <cmath>

namespace qx {

std::uint8_t classify_regime(double spread_z, double vol_z, double vpin_z) noexcept {
    // The stressed test runs first, so spread_z 3.5, vol_z 3.2 and vpin_z 1.0 give 2, although the
    // next test would also accept them.
    if (spread_z > 3 && vol_z > 3) {
        return 2;
    }
    if (spread_z > 2 && vol_z > 2 && vpin_z > 0.8) {
        return 1;
    }
    if (spread_z < -0.5 && vol_z < -0.5 && vpin_z < -0.5) {
        return 3;
    }
    return 0;
}

RegimeSnapshot RegimeDetector::snapshot() const {
    RegimeSnapshot s;
    const std::size_t n = metrics_.size();
    // With one sample or none the n - 1 divisor would be 0, so all z-scores stay 0 and
    // classify_regime returns 0.
    if (n > 1) {
        // The three series are summed side by side; each sum runs in history order, exactly as
        // three separate passes would.
        Metrics sum{0, 0, 0};
        metrics_.for_each([&](const Metrics& m) {
            sum.spread_bps += m.spread_bps;
            sum.volatility += m.volatility;
            sum.vpin += m.vpin;
        });
        const double count = static_cast<double>(n);
        const Metrics mean{sum.spread_bps / count, sum.volatility / count, sum.vpin / count};
        Metrics squares{0, 0, 0};
        // Deviations are taken from the mean of the first pass, so the window is walked twice.
        metrics_.for_each([&](const Metrics& m) {
            squares.spread_bps +=
                (m.spread_bps - mean.spread_bps) * (m.spread_bps - mean.spread_bps);
            squares.volatility +=
                (m.volatility - mean.volatility) * (m.volatility - mean.volatility);
            squares.vpin += (m.vpin - mean.vpin) * (m.vpin - mean.vpin);
        });
        const Metrics& newest = metrics_.back();
        // Dividing by n - 1 gives the sample variance: readings 1, 2, 3 have mean 2, squares 2,
        // variance 1, so a newest 3 scores 1.
        const double dof = static_cast<double>(n - 1);
        auto zscore = [dof](double value, double mean_value, double sum_squares) {
            const double variance = sum_squares / dof;
            // A constant series has variance 0 and scores 0 instead of dividing by zero.
            return variance > 0 ? (value - mean_value) / std::sqrt(variance) : 0.0;
        };
        s.spread_z = zscore(newest.spread_bps, mean.spread_bps, squares.spread_bps);
        s.vol_z = zscore(newest.volatility, mean.volatility, squares.volatility);
        s.vpin_z = zscore(newest.vpin, mean.vpin, squares.vpin);
    }
    s.regime = classify_regime(s.spread_z, s.vol_z, s.vpin_z);
    return s;
}

}  // namespace qx
