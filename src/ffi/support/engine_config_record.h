// Turning the host's engine creation record into an EngineConfig.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/qx.h"
#include "runtime/config/config_loader.h"
#include "runtime/config/engine_config.h"

namespace qx::ffi {

// Cuts at every comma, trims Unicode white space from each piece and drops empty pieces.
std::vector<std::string> split_redact_tokens(std::string_view text);

// Loads the configuration file named by the record (or starts from the built-in settings) and
// applies the record's overrides to the report's configuration. The report keeps the loader's
// legacy-reader warning and the file's format (empty without a file). The loader's error when a
// named file cannot be loaded.
Expected<ConfigLoadReport, RuntimeError> engine_config_from_record(
    const qx_engine_config_t& record);

}  // namespace qx::ffi
