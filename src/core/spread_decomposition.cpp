/*
 * Averages the window of effective, realised and quoted spreads and splits the three means into
 * components.
 */
#include "core/spread_decomposition.h"

#include <algorithm>

namespace qx {

void SpreadDecomposition::on_spread(double effective_bps, double realised_bps, double quoted_bps) {
    samples_.push(Sample{effective_bps, realised_bps, quoted_bps});
}

SpreadDecompositionSnapshot SpreadDecomposition::snapshot() const noexcept {
    const std::size_t count = samples_.size();
    // An empty window returns zeros instead of dividing by 0.
    if (count == 0) {
        return {};
    }
    const double n = static_cast<double>(count);
    double sum_e = 0.0;
    double sum_r = 0.0;
    double sum_q = 0.0;
    samples_.for_each([&](const Sample& s) {
        sum_e += s.effective;
        sum_r += s.realised;
        sum_q += s.quoted;
    });
    const double e = sum_e / n;
    const double r = sum_r / n;
    const double q = sum_q / n;

    // Left unclamped for the pin denominator. Means e 10, r 4, q 30 give adverse 3, processing 2,
    // inventory 5, pin 0.6.
    const double adverse = (e - r) * 0.5;
    SpreadDecompositionSnapshot s;
    s.adverse_selection = std::max(0.0, adverse);
    s.order_processing_cost = std::max(0.0, r * 0.5);
    s.inventory_component = std::max(0.0, (q - 2.0 * e) * 0.5);
    // This sums to e / 2, so pin equals (e - r) / e and is 0 whenever the mean effective spread is
    // not positive.
    const double pin_denominator = r * 0.5 + adverse;
    s.pin = pin_denominator > 0.0 ? adverse / pin_denominator : 0.0;
    return s;
}

}  // namespace qx
