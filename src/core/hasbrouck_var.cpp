/*
 * Estimates lead-lag impact from the held (return, signed size) samples. One pass over the n - 1
 * consecutive pairs builds the sums. Two least-squares slopes on the current signed size then give
 * permanent impact (against the next return) and temporary impact (against the next signed size).
 */
#include "core/hasbrouck_var.h"

#include <cmath>

namespace qx {
namespace {

constexpr double kMinDenominator = 1e-10;

}  // namespace

void HasbrouckVAR::on_trade(double log_return, double signed_size) {
    samples_.push(Sample{log_return, signed_size});
}

HasbrouckSnapshot HasbrouckVAR::snapshot() const noexcept {
    const std::size_t n = samples_.size();
    if (n < kMinSamples) {
        return {};
    }
    // Sums over the consecutive pairs (i, i + 1), oldest first.
    double sum_b = 0.0;
    double sum_b2 = 0.0;
    double sum_b_next = 0.0;
    double sum_a_next = 0.0;
    double sum_a_next_b = 0.0;
    double sum_b_next_b = 0.0;
    double sum_a = 0.0;
    double sum_a2 = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Sample& cur = samples_[i];
        const Sample& next = samples_[i + 1];
        sum_b += cur.signed_size;
        sum_b2 += cur.signed_size * cur.signed_size;
        sum_b_next += next.signed_size;
        sum_a_next += next.log_return;
        sum_a_next_b += next.log_return * cur.signed_size;
        sum_b_next_b += next.signed_size * cur.signed_size;
        sum_a += cur.log_return;
        sum_a2 += cur.log_return * cur.log_return;
    }
    const double pairs = static_cast<double>(n - 1);
    const double den_b = pairs * sum_b2 - sum_b * sum_b;
    const double den_a = pairs * sum_a2 - sum_a * sum_a;
    // den_a is only checked here: if either the returns or the signed sizes are flat, the whole
    // snapshot is zero rather than divided by a vanishing spread.
    if (std::fabs(den_b) < kMinDenominator || std::fabs(den_a) < kMinDenominator) {
        return {};
    }
    HasbrouckSnapshot s;
    // The slope is (pairs*Sxy - Sx*Sy) / den_b, kept as a magnitude. For example, current sizes 1,
    // 2, 3 with next returns 0.01, 0.02, 0.03 give den_b = 42 - 36 = 6 and (0.42 - 0.36) / 6 =
    // 0.01.
    s.permanent_impact = std::fabs((pairs * sum_a_next_b - sum_b * sum_a_next) / den_b);
    s.temporary_impact = std::fabs((pairs * sum_b_next_b - sum_b_next * sum_b) / den_b);
    const double total = s.permanent_impact + s.temporary_impact;
    // Both impacts are magnitudes, so the share stays in [0, 1]; it is 0 when both impacts are 0.
    s.information_share = total > 0.0 ? s.permanent_impact / total : 0.0;
    return s;
}

}  // namespace qx
