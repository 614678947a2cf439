// The one description of which values the strict configuration readers accept, shared by the
// TOML and the JSON reader. A reader supplies an access policy over its own document tree:
//
//   struct Access {
//       using Table = ...; using Node = ...;
//       static const Node* find(const Table&, std::string_view key);   // nullptr when absent
//       static const std::string* as_string(const Node&);
//       static std::optional<bool> as_bool(const Node&);
//       static std::optional<ConfigInteger> as_integer(const Node&);
//       static const Table* as_table(const Node&);
//       static std::optional<std::vector<const Node*>> as_array(const Node&);
//       static std::string_view type_name(const Node&);  // "a string"
//       static std::string position(const Node&);        // "line 3, column 7", or empty
//   };
//
// Unknown keys are ignored; a value of the wrong type or outside its integer range is an error
// whose text names the key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/config/config_file.h"
#include "support/expected.h"

namespace qx {

// An integer as a document holds it: sign and magnitude cover both signed and unsigned readers.
struct ConfigInteger {
    // Set when the document wrote a minus sign; a written "-0" gives negative with magnitude 0,
    // which every range in integer() accepts.
    bool negative = false;
    // Absolute value; 64 bits are enough for the magnitude 2^63 of the smallest signed 64-bit
    // value.
    std::uint64_t magnitude = 0;

    // Used only in range error messages: negative with magnitude 5 gives "-5".
    std::string text() const { return (negative ? "-" : "") + std::to_string(magnitude); }
};

// One reader object keeps a single error slot: each typed getter returns nullopt (or nullptr) both
// when the key is absent and when it fails, and fail() keeps only the first message. The entry
// points therefore visit every field even after a failure, and check error_ only at the end to
// choose between the record and the error.
template <typename Access>
class ConfigFieldReader {
  public:
    using Table = typename Access::Table;
    using Node = typename Access::Node;

    // The typed record, or the text of the first error found in field order.
    static Expected<RuntimeConfigFile, std::string> read(const Table& root) {
        // A fresh reader per call, so error_ starts empty and one document's error cannot leak
        // into another.
        ConfigFieldReader r;
        RuntimeConfigFile f;
        f.instance_id = r.string(root, "", "instance_id");
        f.enable_persistence = r.boolean(root, "", "enable_persistence");
        f.signal_threshold = r.i64(root, "", "signal_threshold");
        f.data_root = r.string(root, "", "data_root");
        f.audit_log_path = r.string(root, "", "audit_log_path");
        f.audit_max_bytes = r.u64(root, "", "audit_max_bytes");
        f.audit_max_files = r.u32(root, "", "audit_max_files");
        f.audit_redact_tokens = r.list_or_csv(root, "", "audit_redact_tokens");
        f.data_retention_max_bytes = r.u64(root, "", "data_retention_max_bytes");
        f.data_retention_max_age_secs = r.u64(root, "", "data_retention_max_age_secs");
        f.provider = r.string(root, "", "provider");
        f.endpoint = r.string(root, "", "endpoint");
        f.app_name = r.string(root, "", "app_name");
        f.credentials_key_id_env = r.string(root, "", "credentials_key_id_env");
        f.credentials_secret_env = r.string(root, "", "credentials_secret_env");
        // table() gives nullptr both for an absent key and for a value that is not a table (after
        // recording the error), so the section is skipped in both cases.
        if (const Table* adapter = r.table(root, "", "adapter")) {
            AdapterConfigFile a;
            a.provider = r.string(*adapter, "adapter.", "provider");
            a.endpoint = r.string(*adapter, "adapter.", "endpoint");
            a.app_name = r.string(*adapter, "adapter.", "app_name");
            if (const Table* creds = r.table(*adapter, "adapter.", "credentials")) {
                a.credentials = r.credentials(*creds, "adapter.credentials.");
            }
            // Set even when the table holds none of the known keys, so an empty adapter table
            // gives an engaged adapter whose fields are all empty.
            f.adapter = std::move(a);
        }
        // Read separately from adapter.credentials; which of the two applies is decided during
        // mapping, not here.
        if (const Table* creds = r.table(root, "", "credentials")) {
            f.credentials = r.credentials(*creds, "credentials.");
        }
        f.clock = r.string(root, "", "clock");
        // Any error discards the partly filled record.
        if (r.error_) {
            return Unexpected(std::move(*r.error_));
        }
        return f;
    }

    // Analytics settings: every key of the document must be one of AnalyticsSettingsFile's
    // (this reading needs Access::keys(const Table&), the document's keys in order).
    static Expected<AnalyticsSettingsFile, std::string> read_analytics(const Table& root) {
        ConfigFieldReader r;
        AnalyticsSettingsFile a;
        a.institutional_min_size = r.i64(root, "", "institutional_min_size");
        a.book_event_window_ns = r.u64(root, "", "book_event_window_ns");
        // Pairs each key with a pointer to its member, so a single loop reads every unsigned
        // 32-bit window setting.
        struct Window {
            std::string_view key;
            std::optional<std::uint32_t> AnalyticsSettingsFile::*field;
        };
        // The same table drives both the reading loop and the unknown-key check below, so adding
        // an entry both reads a key and permits it.
        static constexpr Window kWindows[] = {
            {"vpin_bucket_volume", &AnalyticsSettingsFile::vpin_bucket_volume},
            {"vpin_window", &AnalyticsSettingsFile::vpin_window},
            {"kyle_window", &AnalyticsSettingsFile::kyle_window},
            {"cvd_window", &AnalyticsSettingsFile::cvd_window},
            {"volatility_window", &AnalyticsSettingsFile::volatility_window},
            {"noise_window", &AnalyticsSettingsFile::noise_window},
            {"hasbrouck_window", &AnalyticsSettingsFile::hasbrouck_window},
            {"almgren_chriss_window", &AnalyticsSettingsFile::almgren_chriss_window},
            {"acd_window", &AnalyticsSettingsFile::acd_window},
            {"vol_signature_window", &AnalyticsSettingsFile::vol_signature_window},
            {"agent_type_window", &AnalyticsSettingsFile::agent_type_window},
            {"institutional_window", &AnalyticsSettingsFile::institutional_window},
            {"resiliency_window", &AnalyticsSettingsFile::resiliency_window},
            {"spread_decomposition_window", &AnalyticsSettingsFile::spread_decomposition_window},
            {"regime_window", &AnalyticsSettingsFile::regime_window},
            {"book_event_capacity", &AnalyticsSettingsFile::book_event_capacity},
            {"spread_window", &AnalyticsSettingsFile::spread_window},
        };
        for (const Window& w : kWindows) {
            // A negative value or one above 4294967295 is recorded as an out-of-range error for
            // that key.
            a.*w.field = r.u32(root, "", w.key);
        }
        // Runs after all the known fields, so a type or range error in a known field wins over an
        // unknown key; among unknown keys, the first in Access::keys order is reported.
        for (const std::string& key : Access::keys(root)) {
            const bool known = key == "institutional_min_size" || key == "book_event_window_ns" ||
                               std::any_of(std::begin(kWindows), std::end(kWindows),
                                           [&](const Window& w) { return w.key == key; });
            if (!known) {
                // Gives text such as "foo: not an analytics setting".
                r.fail("", key, "not an analytics setting");
            }
        }
        if (r.error_) {
            return Unexpected(std::move(*r.error_));
        }
        return a;
    }

  private:
    // First error wins: once error_ holds text, later calls change nothing.
    void fail(std::string_view prefix, std::string_view key, std::string_view what) {
        if (!error_) {
            error_ = std::string(prefix) + std::string(key) + ": " + std::string(what);
        }
    }
    // An empty position appends nothing, so a reader without positions gives messages with no
    // parenthesised part.
    static std::string at(const Node& n) {
        const std::string pos = Access::position(n);
        return pos.empty() ? std::string() : " (" + pos + ")";
    }
    void wrong_type(std::string_view prefix, std::string_view key, std::string_view expected,
                    const Node& n) {
        fail(prefix, key,
             "expected " + std::string(expected) + ", found " + std::string(Access::type_name(n)) +
                 at(n));
    }

    // Absence is not an error; a value that is present but not a string is recorded as one.
    std::optional<std::string> string(const Table& t, std::string_view prefix,
                                      std::string_view key) {
        const Node* n = Access::find(t, key);
        if (n == nullptr) {
            return std::nullopt;
        }
        if (const std::string* s = Access::as_string(*n)) {
            return *s;
        }
        wrong_type(prefix, key, "a string", *n);
        return std::nullopt;
    }

    // No coercion from text: the string "true" is a wrong-type error, not a boolean.
    std::optional<bool> boolean(const Table& t, std::string_view prefix, std::string_view key) {
        const Node* n = Access::find(t, key);
        if (n == nullptr) {
            return std::nullopt;
        }
        if (const auto b = Access::as_bool(*n)) {
            return b;
        }
        wrong_type(prefix, key, "a boolean", *n);
        return std::nullopt;
    }

    // An integer from -negative_limit to max inclusive.
    std::optional<ConfigInteger> integer(const Table& t, std::string_view prefix,
                                         std::string_view key, std::string_view type_name,
                                         std::uint64_t negative_limit, std::uint64_t max) {
        const Node* n = Access::find(t, key);
        if (n == nullptr) {
            return std::nullopt;
        }
        const auto v = Access::as_integer(*n);
        if (!v) {
            wrong_type(prefix, key, "an integer", *n);
            return std::nullopt;
        }
        // Negative values are checked against negative_limit, others against max. For u32 (limit
        // 0, max 4294967295), "-1" has magnitude 1 > 0 and fails with "-1 is out of range for an
        // unsigned 32-bit integer".
        if (v->negative ? v->magnitude > negative_limit : v->magnitude > max) {
            fail(prefix, key,
                 v->text() + " is out of range for " + std::string(type_name) + at(*n));
            return std::nullopt;
        }
        return v;
    }

    std::optional<std::uint64_t> u64(const Table& t, std::string_view prefix,
                                     std::string_view key) {
        // Every magnitude fits, so only negative values other than -0 can fail the range check.
        const auto v = integer(t, prefix, key, "an unsigned 64-bit integer", 0,
                               std::numeric_limits<std::uint64_t>::max());
        return v ? std::optional<std::uint64_t>(v->magnitude) : std::nullopt;
    }

    std::optional<std::uint32_t> u32(const Table& t, std::string_view prefix,
                                     std::string_view key) {
        const auto v = integer(t, prefix, key, "an unsigned 32-bit integer", 0,
                               std::numeric_limits<std::uint32_t>::max());
        // The cast cannot truncate, because the range check has already capped the magnitude at
        // the uint32_t maximum.
        return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(v->magnitude))
                 : std::nullopt;
    }

    std::optional<std::int64_t> i64(const Table& t, std::string_view prefix, std::string_view key) {
        // kMax is 2^63 - 1; the negative limit kMax + 1 = 2^63 admits the smallest signed 64-bit
        // value.
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        const auto v = integer(t, prefix, key, "a signed 64-bit integer", kMax + 1, kMax);
        if (!v) {
            return std::nullopt;
        }
        // Negation is done in unsigned arithmetic to avoid signed overflow: magnitude 5 becomes
        // 2^64 - 5, which converts to -5, and magnitude 2^63 converts to the int64_t minimum.
        return v->negative ? static_cast<std::int64_t>(~v->magnitude + 1)
                           : static_cast<std::int64_t>(v->magnitude);
    }

    // The array form is tried first, then the single comma-separated string.
    std::optional<StringListOrCsv> list_or_csv(const Table& t, std::string_view prefix,
                                               std::string_view key) {
        const Node* n = Access::find(t, key);
        if (n == nullptr) {
            return std::nullopt;
        }
        // The array form is used whenever as_array succeeds; the first non-string element fails
        // the whole key, and the message names the type and position of the whole value, not of
        // that element.
        if (const auto items = Access::as_array(*n)) {
            std::vector<std::string> out;
            for (const Node* item : *items) {
                const std::string* s = Access::as_string(*item);
                if (s == nullptr) {
                    wrong_type(prefix, key, "an array of strings or a string", *n);
                    return std::nullopt;
                }
                out.push_back(*s);
            }
            // An empty array gives an engaged empty list, which is different from an absent key.
            return StringListOrCsv(std::move(out));
        }
        if (const std::string* s = Access::as_string(*n)) {
            // Kept whole; it is split into tokens only during mapping.
            return StringListOrCsv(*s);
        }
        wrong_type(prefix, key, "an array of strings or a string", *n);
        return std::nullopt;
    }

    const Table* table(const Table& t, std::string_view prefix, std::string_view key) {
        const Node* n = Access::find(t, key);
        if (n == nullptr) {
            return nullptr;
        }
        if (const Table* sub = Access::as_table(*n)) {
            return sub;
        }
        wrong_type(prefix, key, "a table", *n);
        return nullptr;
    }

    // Both names are read with the section's prefix; the rule that they come as a pair is applied
    // during mapping, not here.
    CredentialsRefFile credentials(const Table& t, std::string_view prefix) {
        CredentialsRefFile c;
        c.key_id_env = string(t, prefix, "key_id_env");
        c.secret_env = string(t, prefix, "secret_env");
        return c;
    }

    // Empty until the first failure; its text is returned as the Unexpected of read or
    // read_analytics.
    std::optional<std::string> error_;
};

}  // namespace qx
