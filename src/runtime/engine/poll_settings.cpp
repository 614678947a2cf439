/*
 * Reads the poll loop's tuning from environment variables and keeps the circuit breaker's failure
 * counting. Each variable must be valid UTF-8, and it is trimmed of Unicode whitespace and parsed
 * as an unsigned decimal. A missing, non-UTF-8 or unparsable value leaves the default in place.
 */
#include "runtime/engine/poll_settings.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "support/decimal.h"
#include "support/saturating.h"
#include "support/utf8.h"

namespace qx {
std::optional<std::uint64_t> parse_env_u64(std::string_view text) {
    return parse_unsigned_decimal(trim_unicode_whitespace(text));
}

std::optional<std::string_view> read_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string_view view(value, std::strlen(value));
    if (!is_valid_utf8(view)) {
        return std::nullopt;
    }
    return view;
}

std::optional<std::uint64_t> max_events_per_poll_from_env() {
    const auto text = read_env("QX_RUNTIME_MAX_EVENTS_PER_POLL");
    if (!text) {
        return std::nullopt;
    }
    const auto value = parse_env_u64(*text);
    // Zero means no cap, so it is treated the same as an absent variable.
    if (!value || *value == 0) {
        return std::nullopt;
    }
    return value;
}

CircuitBreakerState CircuitBreakerState::from_env() {
    CircuitBreakerState s;
    if (const auto text = read_env("QX_RUNTIME_CIRCUIT_BREAKER_FAILURES")) {
        const auto value = parse_env_u64(*text);
        // Values above the 32-bit range are ignored rather than truncated. 0 is accepted and turns
        // failure counting off, as record_failure shows.
        if (value && *value <= std::numeric_limits<std::uint32_t>::max()) {
            s.failure_threshold = static_cast<std::uint32_t>(*value);
        }
    }
    if (const auto text = read_env("QX_RUNTIME_CIRCUIT_BREAKER_COOLDOWN_MS")) {
        const auto value = parse_env_u64(*text);
        // A zero cooldown is rejected and the default kept.
        if (value && *value != 0) {
            s.cooldown_ms = *value;
        }
    }
    return s;
}

void CircuitBreakerState::record_failure(std::uint64_t now_ns) noexcept {
    // With a threshold of 0 the breaker is disabled: failures are not counted and it never opens.
    if (failure_threshold == 0) {
        return;
    }
    if (consecutive_failures < std::numeric_limits<std::uint32_t>::max()) {
        ++consecutive_failures;
    }
    // Each further failure at or above the threshold reopens the breaker, pushes the deadline out
    // again and increments opened_count.
    if (consecutive_failures >= failure_threshold) {
        open = true;
        // Example: a 500 ms cooldown at now 1e9 ns opens the breaker until 1.5e9 ns. Saturating
        // arithmetic caps a huge cooldown at the largest time instead of wrapping around.
        open_until_ns = sat_add(now_ns, sat_mul(cooldown_ms, std::uint64_t{1000000}));
        opened_count = sat_add(opened_count, std::uint64_t{1});
    }
}

}  // namespace qx
