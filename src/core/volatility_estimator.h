// Range-based volatility over a bounded history of bars: close-to-close style realised
// volatility, Parkinson, Garman-Klass and Yang-Zhang estimators.
//
// Each bar's logarithmic terms are computed once when it arrives and kept squared. The realised
// volatility, read on every trade, changes only when a bar arrives: it is summed then, in
// history order, and kept, so a read costs nothing and gives exactly the value of the formula
// on the raw bars.
#pragma once

#include <cstddef>

#include "core/bounded_history.h"

namespace qx {

struct VolatilitySnapshot {
    double classic_rv = 0;
    double parkinson = 0;
    double garman_klass = 0;
    double yang_zhang = 0;
};

class VolatilityEstimator {
  public:
    static constexpr double kFourLn2 = 2.772588722239781;          // 4 ln 2
    static constexpr double kTwoLn2MinusOne = 0.3862943611198906;  // 2 ln 2 - 1

    explicit VolatilityEstimator(std::size_t window) : bars_(window) {}

    // Records one bar; logarithms of non-positive ratios are kept as the non-finite values
    // they give. A window of 0 ignores every bar.
    void on_bar(double open, double high, double low, double close);

    VolatilitySnapshot snapshot() const;
    // sqrt(sum of ln(close / open)^2 / n); 0 with at most one bar.
    double classic_rv() const noexcept { return classic_rv_; }

    std::size_t bar_count() const noexcept { return bars_.size(); }
    std::size_t storage_bytes() const noexcept { return bars_.storage_bytes(); }

  private:
    struct Terms {
        double oc2;  // ln(close / open)^2
        double hl2;  // ln(high / low)^2
        double g2;   // ln(open / previous close)^2; unused for the oldest bar
    };

    BoundedHistory<Terms> bars_;
    double last_close_ = 0;
    double classic_rv_ = 0;  // of the bars held now
};

}  // namespace qx
