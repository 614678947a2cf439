// The host's analytics configuration record (qx_analytics_config_t) as the engine's
// AnalyticsConfig.
#pragma once

#include "qx/qx.h"
#include "runtime/engine/analytics_config.h"

namespace qx::ffi {

// The record's fields widened into an AnalyticsConfig (not yet sanitised); NULL gives defaults.
AnalyticsConfig analytics_config_from_ffi(const qx_analytics_config_t* record);

}  // namespace qx::ffi
