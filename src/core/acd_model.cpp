/*
 * on_trade stores inter-trade durations in a bounded history. snapshot takes their mean as mu and
 * scores each grid pair whose sum is below 1. score runs psi = omega + alpha*x + beta*psi from psi
 * = mu, with omega = (1 - alpha - beta) * mu, so the recursion's long-run mean equals the sample
 * mean.
 */
#include "core/acd_model.h"

#include <cmath>
#include <limits>

namespace qx {

namespace {

// The grid gives both alpha and beta. Only (0.5, 0.5) sums to 1, so 24 of the 25 pairs are scored.
constexpr double kGrid[] = {0.1, 0.2, 0.3, 0.4, 0.5};

}  // namespace

void ACDModel::on_trade(std::uint64_t ts, std::uint64_t previous_ts) {
    if (previous_ts == 0) {
        return;
    }
    durations_.push(static_cast<double>(ts > previous_ts ? ts - previous_ts : 0));
}

double ACDModel::score(double alpha, double beta, double mu) const {
    const double omega = (1.0 - alpha - beta) * mu;
    double psi = mu;
    double total = 0;
    const std::size_t n = durations_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double x = durations_[i];
        psi = omega + alpha * x + beta * psi;
        if (psi <= 0) {
            return -std::numeric_limits<double>::infinity();
        }
        // Each term is the exponential quasi-log-likelihood of duration x given the conditional
        // mean psi, up to a constant.
        total += -std::log(x / psi) - x / psi;
    }
    return total;
}

AcdSnapshot ACDModel::snapshot() const {
    AcdSnapshot s;
    const std::size_t n = durations_.size();
    if (n < kMinDurations) {
        return s;
    }
    double sum = 0;
    durations_.for_each([&](double x) { sum += x; });
    const double mu = sum / static_cast<double>(n);
    s.mean_duration_ns = mu;
    // A mean of 2,000,000 ns gives an intensity of 5e-7 per nanosecond. Means at or below 1 ns
    // give 1, which avoids dividing by zero.
    s.intensity = 1.0 / (mu > 1.0 ? mu : 1.0);

    // Strictly higher scores win, so earlier pairs keep ties and NaN scores never win.
    double best = -std::numeric_limits<double>::infinity();
    s.alpha = kFallbackParameter;
    s.beta = kFallbackParameter;
    for (double alpha : kGrid) {
        for (double beta : kGrid) {
            // Pairs summing to 1 or more would make omega zero or negative, so they are skipped.
            if (alpha + beta >= 1.0) {
                continue;
            }
            const double value = score(alpha, beta, mu);
            if (value > best) {
                best = value;
                s.alpha = alpha;
                s.beta = beta;
            }
        }
    }
    return s;
}

}  // namespace qx
