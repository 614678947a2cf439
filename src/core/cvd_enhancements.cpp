/*
 * Computes the snapshot from the held trades in two passes. Saturating sums of delta and volume
 * give the clamped delta ratio and the mean delta. A second pass over the same entries gives the
 * population variance used for the newest trade's z-score.
 */
#include "core/cvd_enhancements.h"

#include <cmath>

#include "support/saturating.h"

namespace qx {

CvdEnhancementSnapshot CvdEnhancements::snapshot() const {
    CvdEnhancementSnapshot s;
    const std::size_t n = entries_.size();
    if (n == 0) {
        return s;
    }
    // Sums saturate rather than wrap, so hostile sizes cannot flip the ratio's sign.
    std::int64_t delta_sum = 0;
    std::int64_t volume_sum = 0;
    entries_.for_each([&](const Entry& e) {
        delta_sum = sat_add(delta_sum, e.delta);
        volume_sum = sat_add(volume_sum, e.volume);
    });
    double ratio = 0;
    // A volume sum of 0 or less leaves the ratio at 0. For example, deltas 30 and -10 over volumes
    // 50 and 50 give 20 / 100 = 0.2.
    if (volume_sum >= 1) {
        ratio = static_cast<double>(delta_sum) / static_cast<double>(volume_sum);
    }
    s.delta_ratio = ratio < -1.0 ? -1.0 : (ratio > 1.0 ? 1.0 : ratio);

    const double mean = static_cast<double>(delta_sum) / static_cast<double>(n);
    double squares = 0;
    entries_.for_each([&](const Entry& e) {
        const double d = static_cast<double>(e.delta) - mean;
        squares += d * d;
    });
    const double variance = squares / static_cast<double>(n);
    const Entry& oldest = entries_.front();
    const Entry& newest = entries_.back();
    s.delta_zscore =
        variance > 0 ? (static_cast<double>(newest.delta) - mean) / std::sqrt(variance) : 0.0;

    // Fewer than kMinDivergenceEntries trades leave divergence false, whatever the prices did.
    if (n >= kMinDivergenceEntries) {
        s.divergence_detected = (newest.delta < oldest.delta) == (oldest.price < newest.price);
    }
    return s;
}

}  // namespace qx
