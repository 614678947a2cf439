// Quality-flag names, analytics configuration sanitising and the poll loop's environment
// settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "ffi/support/analytics_config_record.h"
#include "runtime/config/runtime_error.h"
#include "runtime/engine/analytics_config.h"
#include "runtime/engine/poll_settings.h"
#include "runtime/engine/quality_flags.h"

namespace qx {
namespace {

// Bits 0 to 5 carry names, given in bit order: 18 is 2 + 16, which gives SEQUENCE_GAP then
// OUT_OF_ORDER. Bits 6 and 7, the values 64 and 128, have no names and add nothing.
TEST(QualityFlags, DetailNamesSetBitsInOrder) {
    EXPECT_EQ(quality_flags_detail_json(0), "[]");
    EXPECT_EQ(quality_flags_detail_json(64), "[]");
    EXPECT_EQ(quality_flags_detail_json(18), R"(["SEQUENCE_GAP","OUT_OF_ORDER"])");
    EXPECT_EQ(
        quality_flags_detail_json(63 | 128),
        R"(["STALE_FEED","SEQUENCE_GAP","CLOCK_SKEW","DEPTH_TRUNCATED","OUT_OF_ORDER","ADAPTER_DEGRADED"])");
}

TEST(RuntimeError, DisplayTextsAndBackpressure) {
    EXPECT_EQ(RuntimeError::adapter("x").display(), "adapter error: x");
    EXPECT_EQ(RuntimeError::config("y").display(), "config error: y");
    EXPECT_EQ(RuntimeError::io("z").display(), "io error: z");
    EXPECT_EQ(RuntimeError::not_started().display(), "engine not started");
    // Backpressure is a marker the poll sets, not something read from the text.
    EXPECT_TRUE(RuntimeError::backpressure("backpressure: drained_events=5").is_backpressure());
    // The backpressure kind displays with the adapter prefix.
    EXPECT_EQ(RuntimeError::backpressure("backpressure: d").display(),
              "adapter error: backpressure: d");
    EXPECT_FALSE(RuntimeError::adapter("backpressure: drained_events=5").is_backpressure());
    EXPECT_FALSE(RuntimeError::io("backpressure: x").is_backpressure());
    EXPECT_FALSE(RuntimeError::adapter("circuit_open: x").is_backpressure());
}

// A zero vpin_bucket_volume is raised to 1, and spread_window 4000000 is capped at 1000000.
// regime_window at exactly 1000000 is kept, so the cap is inclusive. A negative size, the largest
// window and a zero kyle_window pass through unchanged.
TEST(AnalyticsConfig, SanitisingClampsOnlyWhatItShould) {
    qx_analytics_config_t r{};
    r.institutional_min_size = -7;
    r.book_event_window_ns = std::numeric_limits<std::uint64_t>::max();
    r.vpin_bucket_volume = 0;
    r.spread_window = 4000000;
    r.kyle_window = 0;
    r.regime_window = 1000000;
    const AnalyticsConfig c = sanitize_analytics_config(ffi::analytics_config_from_ffi(&r));
    EXPECT_EQ(c.institutional_min_size, -7);
    EXPECT_EQ(c.book_event_window_ns, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(c.vpin_bucket_volume, 1u);
    EXPECT_EQ(c.spread_window, 1000000u);
    EXPECT_EQ(c.kyle_window, 0u);
    EXPECT_EQ(c.regime_window, 1000000u);
    r.vpin_bucket_volume = 1;
    EXPECT_EQ(sanitize_analytics_config(ffi::analytics_config_from_ffi(&r)).vpin_bucket_volume, 1u);
    // A null record maps to the default configuration.
    EXPECT_EQ(ffi::analytics_config_from_ffi(nullptr), AnalyticsConfig{});
    EXPECT_EQ(AnalyticsConfig{}.book_event_capacity, 65536u);
    EXPECT_EQ(AnalyticsConfig{}.vol_signature_window, 200u);
}

// The same rules as parse_u64 apply: tabs and newlines are trimmed, only one plus is allowed, and
// the full 64-bit range is accepted.
TEST(PollSettings, EnvironmentValueParsing) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"25", 25},
        {"+25", 25},
        {"  25  ", 25},
        {"\t7\n", 7},
        {"0", 0},
        {"-5", {}},
        {"2x", {}},
        {"", {}},
        {"   ", {}},
        {"+", {}},
        {"++1", {}},
        {"1 2", {}},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_env_u64(c.text), c.value) << "'" << c.text << "'";
    }
}

TEST(PollSettings, LimitAndBreakerFromEnvironment) {
    ::setenv("QX_RUNTIME_MAX_EVENTS_PER_POLL", " +25 ", 1);
    EXPECT_EQ(max_events_per_poll_from_env(), 25u);
    // Zero, a negative value, a malformed value and empty text all mean no limit, just as an unset
    // variable does.
    for (const char* none : {"0", "-5", "2x", ""}) {
        ::setenv("QX_RUNTIME_MAX_EVENTS_PER_POLL", none, 1);
        EXPECT_FALSE(max_events_per_poll_from_env()) << none;
    }
    ::unsetenv("QX_RUNTIME_MAX_EVENTS_PER_POLL");
    EXPECT_FALSE(max_events_per_poll_from_env());

    ::setenv("QX_RUNTIME_CIRCUIT_BREAKER_FAILURES", "4294967296", 1);
    ::setenv("QX_RUNTIME_CIRCUIT_BREAKER_COOLDOWN_MS", "0", 1);
    // A failure count that does not fit in 32 bits leaves the threshold at 0, which disables the
    // breaker. A zero cooldown becomes 1000 ms.
    CircuitBreakerState off = CircuitBreakerState::from_env();
    EXPECT_EQ(off.failure_threshold, 0u);
    EXPECT_EQ(off.cooldown_ms, 1000u);
    off.record_failure(1);
    EXPECT_EQ(off.consecutive_failures, 0u) << "a disabled breaker counts nothing";

    ::setenv("QX_RUNTIME_CIRCUIT_BREAKER_FAILURES", "3", 1);
    ::setenv("QX_RUNTIME_CIRCUIT_BREAKER_COOLDOWN_MS", "250", 1);
    CircuitBreakerState b = CircuitBreakerState::from_env();
    ::unsetenv("QX_RUNTIME_CIRCUIT_BREAKER_FAILURES");
    ::unsetenv("QX_RUNTIME_CIRCUIT_BREAKER_COOLDOWN_MS");
    EXPECT_EQ(b.failure_threshold, 3u);
    EXPECT_EQ(b.cooldown_ms, 250u);
    b.record_failure(10);
    b.record_failure(20);
    EXPECT_FALSE(b.open);
    // The third failure reaches the threshold of 3 and opens the breaker. It stays open until 30 +
    // 250 × 1000000 ns.
    b.record_failure(30);
    EXPECT_TRUE(b.is_open_at(30));
    EXPECT_EQ(b.open_until_ns, 30u + 250u * 1000000u);
    EXPECT_EQ(b.opened_count, 1u);
    // The open interval ends before open_until_ns, so at that instant the breaker is half-open.
    EXPECT_FALSE(b.is_open_at(b.open_until_ns));
    b.record_failure(b.open_until_ns);  // half-open failure reopens at once
    EXPECT_EQ(b.opened_count, 2u);
    b.record_success();
    EXPECT_FALSE(b.open);
    EXPECT_EQ(b.consecutive_failures, 0u);

    // Two failures are already counted, so the next one opens the breaker. With the largest
    // cooldown, open_until_ns saturates at the 64-bit maximum instead of wrapping.
    CircuitBreakerState sat = b;
    sat.cooldown_ms = std::numeric_limits<std::uint64_t>::max();
    sat.consecutive_failures = 2;
    sat.record_failure(5);
    EXPECT_EQ(sat.open_until_ns, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace qx
