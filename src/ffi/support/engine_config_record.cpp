/*
 * Builds the engine configuration from the host's creation record. A named configuration file is
 * loaded, or the built-in settings are used when no file is named. Then each record field that is
 * non-empty or non-zero overrides the result. split_redact_tokens turns the record's
 * comma-separated redact text into the token list that one of those overrides installs.
 */
#include "ffi/support/engine_config_record.h"

#include "ffi/support/text_args.h"
#include "runtime/config/config_loader.h"
#include "support/utf8.h"

namespace qx::ffi {

std::vector<std::string> split_redact_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // The loop ends only through the break on the last piece, and the comparison with <= lets it
    // reach that piece even when it is empty after a trailing comma. For example, "a, b," gives
    // ["a", "b"].
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        const std::string_view piece = trim_unicode_whitespace(text.substr(start, end - start));
        if (!piece.empty()) {
            tokens.emplace_back(piece);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return tokens;
}

Expected<ConfigLoadReport, RuntimeError> engine_config_from_record(
    const qx_engine_config_t& record) {
    ConfigLoadReport report;
    if (const auto path = non_empty_string(record.config_path)) {
        auto loaded = load_engine_config_report_from_path(*path);
        if (!loaded) {
            return Unexpected(std::move(loaded.error()));
        }
        report = std::move(*loaded);
    } else {
        // Without a configuration path, only the config part of the report is filled; its other
        // fields keep their defaults.
        report.config = builtin_engine_config();
    }
    EngineConfig& config = report.config;
    if (auto id = non_empty_string(record.instance_id)) {
        config.instance_id = std::move(*id);
    }
    // Persistence is the only setting always taken from the record. For the numeric limits, zero
    // means keeping the file's or the built-in value, so the record cannot set any of them to
    // zero.
    config.enable_persistence = record.enable_persistence != 0;
    if (record.audit_max_bytes != 0) {
        config.audit_max_bytes = record.audit_max_bytes;
    }
    if (record.audit_max_files != 0) {
        config.audit_max_files = record.audit_max_files;
    }
    if (const auto tokens = non_empty_string(record.audit_redact_tokens)) {
        // Text made only of commas and white space splits into nothing, and the existing token
        // list is kept rather than cleared.
        if (auto split = split_redact_tokens(*tokens); !split.empty()) {
            config.audit_redact_tokens = std::move(split);
        }
    }
    if (record.data_retention_max_bytes != 0) {
        config.data_retention_max_bytes = record.data_retention_max_bytes;
    }
    if (record.data_retention_max_age_secs != 0) {
        config.data_retention_max_age_secs = record.data_retention_max_age_secs;
    }
    return report;
}

}  // namespace qx::ffi
