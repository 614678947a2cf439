#include "core/volatility_estimator.h"

#include <cmath>

namespace qx {

namespace {

double squared(double x) noexcept {
    return x * x;
}

}  // namespace

void VolatilityEstimator::on_bar(double open, double high, double low, double close) {
    if (bars_.window() == 0) {
        return;
    }
    // The gap term of the first bar has no previous close; it never enters a sum.
    const double g2 = bars_.empty() ? 0.0 : squared(std::log(open / last_close_));
    bars_.push(Terms{squared(std::log(close / open)), squared(std::log(high / low)), g2});
    last_close_ = close;
    const std::size_t n = bars_.size();
    if (n > 1) {
        double oc = 0;
        bars_.for_each([&](const Terms& t) { oc += t.oc2; });
        classic_rv_ = std::sqrt(oc / static_cast<double>(n));
    }
}

VolatilitySnapshot VolatilityEstimator::snapshot() const {
    VolatilitySnapshot s;
    const std::size_t n = bars_.size();
    if (n <= 1) {
        return s;
    }
    double oc = 0;       // over all bars
    double hl = 0;       // over all bars
    double gk = 0;       // over all bars
    double gap = 0;      // from the second bar on
    double oc_rest = 0;  // from the second bar on
    bool first = true;
    bars_.for_each([&](const Terms& t) {
        oc += t.oc2;
        hl += t.hl2;
        gk += 0.5 * t.hl2 - kTwoLn2MinusOne * t.oc2;
        if (first) {
            first = false;
            return;
        }
        gap += t.g2;
        oc_rest += t.oc2;
    });
    const double count = static_cast<double>(n);
    const double rest = static_cast<double>(n - 1);
    s.classic_rv = std::sqrt(oc / count);
    s.parkinson = std::sqrt(hl / (count * kFourLn2));
    s.garman_klass = std::sqrt(gk / count);
    s.yang_zhang = std::sqrt(gap / rest + 0.5 * oc_rest / rest);
    return s;
}

}  // namespace qx
