/*
 * Fits price change on signed size by ordinary least squares over the held pairs, in three passes.
 * The first pass takes the means, the second the centred sums of squares and cross products, and
 * the third the residual sum of squares used for r-squared.
 */
#include "core/kyle_lambda_tracker.h"

#include <limits>

namespace qx {

void KyleLambdaTracker::on_trade(std::int64_t signed_size, std::int64_t price_change) {
    samples_.push(Pair{signed_size, price_change});
}

KyleLambdaSnapshot KyleLambdaTracker::snapshot() const noexcept {
    const std::size_t count = samples_.size();
    if (count < 3) {
        return {};
    }
    const double n = static_cast<double>(count);

    double sum_x = 0.0;
    double sum_y = 0.0;
    samples_.for_each([&](const Pair& p) {
        sum_x += static_cast<double>(p.signed_size);
        sum_y += static_cast<double>(p.price_change);
    });
    const double mean_x = sum_x / n;
    const double mean_y = sum_y / n;

    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    samples_.for_each([&](const Pair& p) {
        const double dx = static_cast<double>(p.signed_size) - mean_x;
        const double dy = static_cast<double>(p.price_change) - mean_y;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    });
    const double var = sxx / n;
    if (var <= 0.0) {
        return {};
    }
    // The slope is covariance over variance. For example, pairs (1,2), (2,4), (3,6) give means 2
    // and 4, sxx 2, sxy 4, slope 2, intercept 0 and lambda 20000 bps.
    const double slope = (sxy / n) / var;
    const double intercept = mean_y - slope * mean_x;

    double ssr = 0.0;
    samples_.for_each([&](const Pair& p) {
        const double residual = static_cast<double>(p.price_change) -
                                (slope * static_cast<double>(p.signed_size) + intercept);
        ssr += residual * residual;
    });

    KyleLambdaSnapshot s;
    s.lambda_bps = slope * 10000.0;
    s.average_lambda_bps = s.lambda_bps;
    // r-squared is 1 - ssr/syy. The example above fits exactly, so its ssr is 0 and its r-squared
    // is 1.
    s.r_squared = syy > 0.0 ? 1.0 - ssr / syy : 0.0;
    // A count beyond 32 bits is reported as the 32-bit maximum.
    s.sample_count = count > std::numeric_limits<std::uint32_t>::max()
                         ? std::numeric_limits<std::uint32_t>::max()
                         : static_cast<std::uint32_t>(count);
    return s;
}

}  // namespace qx
