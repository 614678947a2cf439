/*
 * Takes the settings by value, clamps each field in place and returns the copy, so the caller's
 * record is not changed.
 */
#include "runtime/engine/analytics_config.h"

#include <algorithm>

namespace qx {

AnalyticsConfig sanitize_analytics_config(AnalyticsConfig c) {
    constexpr std::uint32_t kMaxWindow = 1000000;
    c.vpin_bucket_volume = std::max<std::uint64_t>(c.vpin_bucket_volume, 1);
    // The list names all sixteen 32-bit fields of AnalyticsConfig. A field left out of it would
    // pass unclamped, so 5000000 would stay 5000000.
    for (std::uint32_t* w :
         {&c.vpin_window, &c.kyle_window, &c.cvd_window, &c.volatility_window, &c.noise_window,
          &c.hasbrouck_window, &c.almgren_chriss_window, &c.acd_window, &c.vol_signature_window,
          &c.agent_type_window, &c.institutional_window, &c.resiliency_window,
          &c.spread_decomposition_window, &c.regime_window, &c.book_event_capacity,
          &c.spread_window}) {
        *w = std::min(*w, kMaxWindow);
    }
    return c;
}

}  // namespace qx
