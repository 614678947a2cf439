// The engine's configuration record, with its default values; its adapter part is the
// adapters' own record (adapters/adapter_config.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/adapter_config.h"

namespace qx {

// Where the engine's "now" comes from: the system's wall clock, or the receive time of the
// newest event it took (for replays that must not depend on how fast they ran).
enum class EngineClock : std::uint8_t { System = 0, Event = 1 };

// Default construction gives the defaults both configuration mappings start from.
struct EngineConfig {
    std::string instance_id = "default";
    bool enable_persistence = false;
    std::int64_t signal_threshold = 100;
    std::string data_root = "data";
    std::string audit_log_path = "audit/quorix_audit.log";
    std::uint64_t audit_max_bytes = 10485760;  // 10 MiB
    std::uint32_t audit_max_files = 5;
    std::vector<std::string> audit_redact_tokens = {"secret", "password", "token", "api_key"};
    std::uint64_t data_retention_max_bytes = 0;     // 0: no size limit
    std::uint64_t data_retention_max_age_secs = 0;  // 0: no age limit
    AdapterConfig adapter;
    EngineClock clock = EngineClock::System;

    friend bool operator==(const EngineConfig&, const EngineConfig&) = default;
};

// The settings an engine created without a configuration file starts from: the defaults with
// retention limits of 10485760 bytes (10 MiB) and 604800 seconds (seven days).
inline EngineConfig builtin_engine_config() {
    EngineConfig config;
    config.data_retention_max_bytes = 10485760;
    config.data_retention_max_age_secs = 604800;
    return config;
}

}  // namespace qx
