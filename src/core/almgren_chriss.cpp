/*
 * Both coefficients come from one least-squares slope computed in two passes over the window. The
 * first pass finds the means; the second sums the covariance of price change with signed size and
 * the variance of signed size.
 */
#include "core/almgren_chriss.h"

#include <cmath>

namespace qx {
namespace {

// Variances at or below this count as no variation, which gives zero coefficients instead of a
// huge slope.
constexpr double kMinVariance = 1e-10;

}  // namespace

void AlmgrenChriss::on_trade(double price_change, double signed_size) {
    samples_.push(Sample{price_change, signed_size});
}

AlmgrenChrissSnapshot AlmgrenChriss::snapshot() const noexcept {
    const std::size_t count = samples_.size();
    if (count < kMinSamples) {
        return {};
    }
    const double n = static_cast<double>(count);
    double sum_a = 0.0;
    double sum_b = 0.0;
    samples_.for_each([&](const Sample& s) {
        sum_a += s.price_change;
        sum_b += s.signed_size;
    });
    const double mean_a = sum_a / n;
    const double mean_b = sum_b / n;
    double cov = 0.0;
    double var = 0.0;
    samples_.for_each([&](const Sample& s) {
        const double db = s.signed_size - mean_b;
        cov += db * (s.price_change - mean_a);
        var += db * db;
    });
    // Taking the magnitude keeps the coefficients non-negative. A slope of -0.02 gives 0.006
    // permanent and 0.014 temporary.
    const double slope = std::fabs(var) > kMinVariance ? std::fabs(cov / var) : 0.0;
    return AlmgrenChrissSnapshot{kPermanentShare * slope, kTemporaryShare * slope};
}

}  // namespace qx
