// The host's analytics configuration record (qx_analytics_config_t) as the engine's
// AnalyticsConfig.
#pragma once

#include <string>
#include <string_view>

#include "qx/qx.h"
#include "runtime/engine/analytics_config.h"
#include "support/expected.h"

namespace qx::ffi {

// The record's fields widened into an AnalyticsConfig (not yet sanitised); NULL gives defaults.
AnalyticsConfig analytics_config_from_ffi(const qx_analytics_config_t* record);

// A JSON object of analytics settings (the record's field names, integers in the fields' C
// types; every key optional, null counting as absent) as a record: the defaults with the given
// fields replaced. Not sanitised: qx_engine_set_analytics_config does that. A key that is not
// a field, a value of the wrong type or out of its field's range, a key given twice or text
// that is not one JSON object is refused with a message that begins with the key it is about.
Expected<qx_analytics_config_t, std::string> analytics_record_from_json(std::string_view text);

}  // namespace qx::ffi
