/*
 * Converts the text values of legacy files into typed settings. Integers go through
 * parse_unsigned_decimal with a bound for each type; booleans, providers and clocks are matched by
 * comparing the trimmed, ASCII-lowercased text against fixed words. Every failure is a
 * configuration error that quotes the original, untrimmed value.
 */
#include "runtime/config/config_values.h"

#include <limits>
#include <optional>

#include "support/ascii_case.h"
#include "support/decimal.h"
#include "support/utf8.h"

namespace qx {
namespace {

// Builds messages such as "invalid u64 for audit_max_bytes: abc".
RuntimeError invalid(std::string_view type, std::string_view key, std::string_view value) {
    std::string m = "invalid ";
    m.append(type).append(" for ").append(key).append(": ").append(value);
    return RuntimeError::config(std::move(m));
}

}  // namespace

// Leading and trailing Unicode whitespace is trimmed before parsing, but the error quotes the
// value as given.
Expected<std::uint64_t, RuntimeError> parse_u64(std::string_view value, std::string_view key) {
    const auto v = parse_unsigned_decimal(trim_unicode_whitespace(value),
                                          std::numeric_limits<std::uint64_t>::max());
    if (!v) {
        return Unexpected(invalid("u64", key, value));
    }
    return *v;
}

// Matching ignores case and surrounding whitespace: " TRUE " is accepted, while "1" and "yes" are
// rejected.
Expected<bool, RuntimeError> parse_bool_value(std::string_view value, std::string_view key) {
    const std::string t = ascii_lower(trim_unicode_whitespace(value));
    if (t == "true") {
        return true;
    }
    if (t == "false") {
        return false;
    }
    return Unexpected(invalid("bool", key, value));
}

// One leading sign is allowed; the bound then depends on it: 2^63 - 1 for positive values and 2^63
// for negative ones, so "-9223372036854775808" parses.
Expected<std::int64_t, RuntimeError> parse_i64_value(std::string_view value, std::string_view key) {
    std::string_view t = trim_unicode_whitespace(value);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Digits only after the sign: a second sign ("-+5") is not a number.
    const auto magnitude =
        t.starts_with('+') ? std::nullopt : parse_unsigned_decimal(t, negative ? kMax + 1 : kMax);
    if (!magnitude) {
        return Unexpected(invalid("i64", key, value));
    }
    if (negative) {
        // Two's complement negation in unsigned arithmetic also covers the minimum value.
        return static_cast<std::int64_t>(~*magnitude + 1);
    }
    return static_cast<std::int64_t>(*magnitude);
}

Expected<std::uint32_t, RuntimeError> parse_u32_value(std::string_view value,
                                                      std::string_view key) {
    const auto v = parse_unsigned_decimal(trim_unicode_whitespace(value),
                                          std::numeric_limits<std::uint32_t>::max());
    if (!v) {
        return Unexpected(invalid("u32", key, value));
    }
    return static_cast<std::uint32_t>(*v);
}

// Three spellings all map to Binance; the error quotes the untrimmed text, e.g. "unknown provider:
// foo ".
Expected<ProviderKind, RuntimeError> parse_provider(std::string_view text) {
    const std::string t = ascii_lower(trim_unicode_whitespace(text));
    if (t == "mock") {
        return ProviderKind::Mock;
    }
    if (t == "rithmic") {
        return ProviderKind::Rithmic;
    }
    if (t == "cqg") {
        return ProviderKind::Cqg;
    }
    if (t == "binance" || t == "binance_spot" || t == "crypto_binance") {
        return ProviderKind::Binance;
    }
    return Unexpected(RuntimeError::config("unknown provider: " + std::string(text)));
}

// Only "system" and "event" are accepted, in any ASCII case and with surrounding whitespace.
Expected<EngineClock, RuntimeError> parse_clock(std::string_view text) {
    const std::string t = ascii_lower(trim_unicode_whitespace(text));
    if (t == "system") {
        return EngineClock::System;
    }
    if (t == "event") {
        return EngineClock::Event;
    }
    return Unexpected(RuntimeError::config("unknown clock: " + std::string(text)));
}

}  // namespace qx
