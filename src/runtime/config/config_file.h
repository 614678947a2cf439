// The typed form of a configuration file as the strict TOML and JSON readers produce it. Every
// field is optional; unknown keys are not represented.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qx {

// An array of strings, or one string holding a comma-separated list.
using StringListOrCsv = std::variant<std::vector<std::string>, std::string>;

struct CredentialsRefFile {
    std::optional<std::string> key_id_env;
    std::optional<std::string> secret_env;
};

struct AdapterConfigFile {
    std::optional<std::string> provider;
    std::optional<std::string> endpoint;
    std::optional<std::string> app_name;
    std::optional<CredentialsRefFile> credentials;
    std::optional<std::string> clock;  // "system" or "event"
};

struct RuntimeConfigFile {
    std::optional<std::string> instance_id;
    std::optional<bool> enable_persistence;
    std::optional<std::int64_t> signal_threshold;
    std::optional<std::string> data_root;
    std::optional<std::string> audit_log_path;
    std::optional<std::uint64_t> audit_max_bytes;
    std::optional<std::uint32_t> audit_max_files;
    std::optional<StringListOrCsv> audit_redact_tokens;
    std::optional<std::uint64_t> data_retention_max_bytes;
    std::optional<std::uint64_t> data_retention_max_age_secs;
    std::optional<std::string> provider;
    std::optional<std::string> endpoint;
    std::optional<std::string> app_name;
    std::optional<std::string> credentials_key_id_env;
    std::optional<std::string> credentials_secret_env;
    std::optional<AdapterConfigFile> adapter;
    std::optional<CredentialsRefFile> credentials;
    std::optional<std::string> clock;  // "system" or "event"
};

// Analytics settings as a file gives them: the fields of the analytics configuration record
// (qx_analytics_config_t) under their own names and C types, each optional.
struct AnalyticsSettingsFile {
    std::optional<std::int64_t> institutional_min_size;
    std::optional<std::uint64_t> book_event_window_ns;
    std::optional<std::uint32_t> vpin_bucket_volume;
    std::optional<std::uint32_t> vpin_window;
    std::optional<std::uint32_t> kyle_window;
    std::optional<std::uint32_t> cvd_window;
    std::optional<std::uint32_t> volatility_window;
    std::optional<std::uint32_t> noise_window;
    std::optional<std::uint32_t> hasbrouck_window;
    std::optional<std::uint32_t> almgren_chriss_window;
    std::optional<std::uint32_t> acd_window;
    std::optional<std::uint32_t> vol_signature_window;
    std::optional<std::uint32_t> agent_type_window;
    std::optional<std::uint32_t> institutional_window;
    std::optional<std::uint32_t> resiliency_window;
    std::optional<std::uint32_t> spread_decomposition_window;
    std::optional<std::uint32_t> regime_window;
    std::optional<std::uint32_t> book_event_capacity;
    std::optional<std::uint32_t> spread_window;
};

}  // namespace qx
