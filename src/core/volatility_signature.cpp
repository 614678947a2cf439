#include "core/volatility_signature.h"

#include <limits>

namespace qx {

VolSignatureSnapshot VolatilitySignature::snapshot() const {
    VolSignatureSnapshot s;
    const std::size_t n = returns_.size();
    if (n < kMinReturns) {
        return s;
    }
    for (std::uint32_t lag : kLags) {
        if (lag >= n) {
            break;
        }
        double sum = 0;
        for (std::size_t j = lag; j < n; ++j) {
            const double d = returns_[j] - returns_[j - lag];
            sum += d * d;
        }
        s.points[s.point_count++] = VolSignaturePoint{lag, sum / static_cast<double>(n - lag)};
    }
    // The first point is measured against 0.95 x the largest finite double, so any finite first
    // point qualifies; NaN never does.
    double previous = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < s.point_count; ++i) {
        if (s.points[i].rv < 0.95 * previous) {
            s.optimal_lag = s.points[i].lag;
            break;
        }
        previous = s.points[i].rv;
    }
    return s;
}

}  // namespace qx
