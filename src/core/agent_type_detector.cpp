/*
 * Reduces the held trades to four scores in a single pass. The pass sums size, cancel rate and
 * arrival rate and counts trades smaller than 100; the scores are then formed from the resulting
 * means.
 */
#include "core/agent_type_detector.h"

#include <algorithm>

namespace qx {
namespace {

// v limited to [lo, hi]; a NaN stays NaN.
double clamp(double v, double lo, double hi) noexcept {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

AgentTypeSnapshot AgentTypeDetector::snapshot() const {
    const std::size_t count = history_.size();
    // Five trades is the fewest that gives scores.
    if (count <= 4) {
        return {};
    }
    double size_sum = 0.0;
    double cancel_sum = 0.0;
    double arrival_sum = 0.0;
    std::size_t small = 0;
    history_.for_each([&](const Entry& e) {
        size_sum += e.size;
        cancel_sum += e.cancel_rate;
        arrival_sum += e.arrival_rate;
        if (e.size < 100.0) {
            ++small;
        }
    });
    const double n = static_cast<double>(count);
    const double mean_size = size_sum / n;
    const double mean_cancel = cancel_sum / n;
    const double mean_arrival = arrival_sum / n;

    AgentTypeSnapshot out;
    out.irp = static_cast<double>(small) / n;
    // The +1 keeps the denominator positive when both rates are zero. A mean cancel rate of 3 and
    // arrival rate of 1 give 3/5 = 0.6.
    out.ipin = clamp(mean_cancel / (mean_cancel + mean_arrival + 1.0), 0.0, 1.0);
    // Larger mean sizes push ivpin towards 0. A mean size of 1000 gives 1 - 0.5 = 0.5.
    out.ivpin = clamp(1.0 - mean_size / (1000.0 + mean_size), 0.0, 1.0);
    // The 0.01 floor on arrivals bounds the ratio before it is clamped to 10.
    out.hft_reflexivity = clamp(mean_cancel / std::max(mean_arrival, 0.01), 0.0, 10.0);
    return out;
}

}  // namespace qx
