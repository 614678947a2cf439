/*
 * Turns the output of either reader into an EngineConfig: config_from_typed takes the typed record
 * of the strict readers, config_from_map the flat key/value map of the legacy readers. Both start
 * from a default-constructed EngineConfig, overwrite only what the input supplies, convert
 * provider and clock text with parse_provider and parse_clock, and return the first conversion
 * error unchanged. Both paths send the two credential variable names through credentials_from, so
 * the both-or-neither rule is the same for each format. KeyLookup lets config_from_map try alias
 * keys in priority order and records whether any of them was present.
 */
#include "runtime/config/config_mapping.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "runtime/config/config_values.h"
#include "runtime/config/legacy_token_list.h"
#include "support/csv.h"
#include "support/utf8.h"

namespace qx {
namespace {

// Shared by both mapping paths, so a half-given pair reads the same whether it came from a typed
// or a legacy file.
constexpr std::string_view kHalfCredentials = "credentials require both key_id_env and secret_env";

// Both names give credentials, neither leaves them absent, exactly one is an error.
Expected<std::optional<CredentialsRef>, RuntimeError> credentials_from(
    std::optional<std::string> key_id, std::optional<std::string> secret) {
    // The names are moved out of the by-value parameters into the CredentialsRef; callers pass
    // temporaries from first_of or text_of.
    if (key_id && secret) {
        return std::optional<CredentialsRef>(
            CredentialsRef{std::move(*key_id), std::move(*secret)});
    }
    // Exactly one name was given, for example key_id_env set and secret_env absent.
    if (key_id || secret) {
        return Unexpected(RuntimeError::config(std::string(kHalfCredentials)));
    }
    // An engaged result holding an empty optional: no credentials is a valid outcome, not an
    // error.
    return std::optional<CredentialsRef>();
}

// Presence decides, not content: with a = "" and b = "x" the result is "", so an empty value in
// the preferred place still hides the fallback.
template <typename T>
std::optional<T> first_of(const std::optional<T>& a, const std::optional<T>& b) {
    return a ? a : b;
}

// The legacy map as config_from_map reads it, noting whether any key it asked for was there.
class KeyLookup {
  public:
    // Keeps a reference only, so the map must outlive the lookup; config_from_map meets this by
    // using it within one call.
    explicit KeyLookup(const ConfigKeyValues& values) : values_(values) {}

    // Tries the keys in the order given and stops at the first one present, so earlier spellings
    // take priority; found_any_ is set only when a key is actually found.
    const std::string* find_first(std::initializer_list<std::string_view> keys) {
        for (const std::string_view key : keys) {
            const auto it = values_.find(std::string(key));
            if (it != values_.end()) {
                found_any_ = true;
                return &it->second;
            }
        }
        return nullptr;
    }

    // Copies the value out so it can be moved into an optional field of the config; an absent key
    // gives nullopt.
    std::optional<std::string> text_of(std::initializer_list<std::string_view> keys) {
        const std::string* v = find_first(keys);
        return v ? std::optional<std::string>(*v) : std::nullopt;
    }

    // True once any find_first or text_of call has hit, which makes it depend on calls that have
    // already been made; it is read only after the whole map has been walked.
    bool found_any() const noexcept { return found_any_; }

  private:
    const ConfigKeyValues& values_;
    bool found_any_ = false;
};

}  // namespace

// Each optional field replaces its default only when engaged, so an absent key keeps the default
// value of EngineConfig.
Expected<EngineConfig, RuntimeError> config_from_typed(const RuntimeConfigFile& file) {
    EngineConfig c;
    if (file.instance_id) {
        c.instance_id = *file.instance_id;
    }
    if (file.enable_persistence) {
        c.enable_persistence = *file.enable_persistence;
    }
    if (file.signal_threshold) {
        c.signal_threshold = *file.signal_threshold;
    }
    if (file.data_root) {
        c.data_root = *file.data_root;
    }
    if (file.audit_log_path) {
        c.audit_log_path = *file.audit_log_path;
    }
    if (file.audit_max_bytes) {
        c.audit_max_bytes = *file.audit_max_bytes;
    }
    if (file.audit_max_files) {
        c.audit_max_files = *file.audit_max_files;
    }
    if (file.audit_redact_tokens) {
        // List form: each item is trimmed of Unicode whitespace and blank items are dropped, e.g.
        // [" a ", "", "b"] gives {"a", "b"}; the default tokens are cleared first, so an empty
        // list leaves none.
        if (const auto* list = std::get_if<std::vector<std::string>>(&*file.audit_redact_tokens)) {
            c.audit_redact_tokens.clear();
            for (const std::string& item : *list) {
                const std::string_view t = trim_unicode_whitespace(item);
                if (!t.empty()) {
                    c.audit_redact_tokens.emplace_back(t);
                }
            }
        } else {
            // String form: splitting and trimming are left to parse_csv.
            c.audit_redact_tokens = parse_csv(std::get<std::string>(*file.audit_redact_tokens));
        }
    }
    if (file.data_retention_max_bytes) {
        c.data_retention_max_bytes = *file.data_retention_max_bytes;
    }
    if (file.data_retention_max_age_secs) {
        c.data_retention_max_age_secs = *file.data_retention_max_age_secs;
    }

    // A missing section behaves like an empty one, so every adapter field falls back to its
    // top-level key.
    const AdapterConfigFile section = file.adapter.value_or(AdapterConfigFile{});
    const std::optional<std::string> provider = first_of(section.provider, file.provider);
    // The credentials table is chosen as a whole: when adapter.credentials exists the top-level
    // credentials table is ignored, even for a name it holds that the section lacks; only the flat
    // credentials_* keys remain as a fallback for each name.
    const CredentialsRefFile creds = section.credentials
                                         ? *section.credentials
                                         : file.credentials.value_or(CredentialsRefFile{});

    // Without a provider anywhere, the default provider of EngineConfig stays; an unknown name
    // stops the mapping.
    if (provider) {
        auto kind = parse_provider(*provider);
        if (!kind) {
            return Unexpected(std::move(kind.error()));
        }
        c.adapter.provider = *kind;
    }
    // Assigned even when neither place has a value, so these two fields end up empty rather than
    // keeping any default.
    c.adapter.endpoint = first_of(section.endpoint, file.endpoint);
    c.adapter.app_name = first_of(section.app_name, file.app_name);
    auto credentials = credentials_from(first_of(creds.key_id_env, file.credentials_key_id_env),
                                        first_of(creds.secret_env, file.credentials_secret_env));
    if (!credentials) {
        return Unexpected(std::move(credentials.error()));
    }
    c.adapter.credentials = std::move(*credentials);
    // Clock is converted last, so a bad provider or half-given credentials is reported before a
    // bad clock.
    if (file.clock) {
        auto clock = parse_clock(*file.clock);
        if (!clock) {
            return Unexpected(std::move(clock.error()));
        }
        c.clock = *clock;
    }
    return c;
}

Expected<EngineConfig, RuntimeError> config_from_map(const ConfigKeyValues& map,
                                                     bool* read_any_key) {
    // Each known key is looked up once, in the same order as the typed path, so the first failing
    // value in this order is the one reported.
    KeyLookup values(map);
    EngineConfig c;
    if (const std::string* v = values.find_first({"instance_id"})) {
        c.instance_id = *v;
    }
    if (const std::string* v = values.find_first({"enable_persistence"})) {
        auto b = parse_bool_value(*v, "enable_persistence");
        if (!b) {
            return Unexpected(std::move(b.error()));
        }
        c.enable_persistence = *b;
    }
    if (const std::string* v = values.find_first({"signal_threshold"})) {
        auto n = parse_i64_value(*v, "signal_threshold");
        if (!n) {
            return Unexpected(std::move(n.error()));
        }
        c.signal_threshold = *n;
    }
    if (const std::string* v = values.find_first({"data_root"})) {
        c.data_root = *v;
    }
    if (const std::string* v = values.find_first({"audit_log_path"})) {
        c.audit_log_path = *v;
    }
    if (const std::string* v = values.find_first({"audit_max_bytes"})) {
        auto n = parse_u64(*v, "audit_max_bytes");
        if (!n) {
            return Unexpected(std::move(n.error()));
        }
        c.audit_max_bytes = *n;
    }
    if (const std::string* v = values.find_first({"audit_max_files"})) {
        auto n = parse_u32_value(*v, "audit_max_files");
        if (!n) {
            return Unexpected(std::move(n.error()));
        }
        c.audit_max_files = *n;
    }
    if (const std::string* v = values.find_first({"audit_redact_tokens"})) {
        auto tokens = legacy_token_list(*v);
        if (!tokens) {
            return Unexpected(std::move(tokens.error()));
        }
        c.audit_redact_tokens = std::move(*tokens);
    }
    if (const std::string* v = values.find_first({"data_retention_max_bytes"})) {
        auto n = parse_u64(*v, "data_retention_max_bytes");
        if (!n) {
            return Unexpected(std::move(n.error()));
        }
        c.data_retention_max_bytes = *n;
    }
    if (const std::string* v = values.find_first({"data_retention_max_age_secs"})) {
        auto n = parse_u64(*v, "data_retention_max_age_secs");
        if (!n) {
            return Unexpected(std::move(n.error()));
        }
        c.data_retention_max_age_secs = *n;
    }
    // The dotted section spelling is tried before the flat one, matching the
    // section-over-top-level rule of the typed path.
    if (const std::string* v = values.find_first({"adapter.provider", "provider"})) {
        auto kind = parse_provider(*v);
        if (!kind) {
            return Unexpected(std::move(kind.error()));
        }
        c.adapter.provider = *kind;
    }
    c.adapter.endpoint = values.text_of({"adapter.endpoint", "endpoint"});
    c.adapter.app_name = values.text_of({"adapter.app_name", "app_name"});
    // Three spellings per name, from most to least specific, e.g. "adapter.credentials.key_id_env"
    // wins over "credentials_key_id_env" when both are present.
    auto credentials =
        credentials_from(values.text_of({"adapter.credentials.key_id_env", "credentials.key_id_env",
                                         "credentials_key_id_env"}),
                         values.text_of({"adapter.credentials.secret_env", "credentials.secret_env",
                                         "credentials_secret_env"}));
    if (!credentials) {
        return Unexpected(std::move(credentials.error()));
    }
    c.adapter.credentials = std::move(*credentials);
    if (const std::string* v = values.find_first({"clock"})) {
        auto clock = parse_clock(*v);
        if (!clock) {
            return Unexpected(std::move(clock.error()));
        }
        c.clock = *clock;
    }
    // Only reached on success: every early return leaves *read_any_key untouched, and keys this
    // function never asks for do not count, so a map holding only unknown keys gives false.
    if (read_any_key != nullptr) {
        *read_any_key = values.found_any();
    }
    return c;
}

}  // namespace qx
