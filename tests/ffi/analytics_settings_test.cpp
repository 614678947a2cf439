// Analytics settings read from JSON into the C record: each name reaches its own field and
// nothing else, the others keep their defaults, and refused settings are named.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ffi/support/analytics_config_record.h"

namespace {

using qx::ffi::analytics_record_from_json;

// The record with every field at its default, as qx_engine_set_analytics_config(NULL) takes it.
qx_analytics_config_t defaults() {
    // An empty object names no setting, so the record that comes back holds every field at its
    // default value.
    auto r = analytics_record_from_json("{}");
    // On a parse failure the EXPECT records the error and a zero record is returned, so the tests
    // that depend on it still run and fail visibly.
    EXPECT_TRUE(r);
    return r ? *r : qx_analytics_config_t{};
}

TEST(AnalyticsSettings, EachNameSetsItsOwnField) {
    const qx_analytics_config_t d = defaults();
    EXPECT_EQ(d.institutional_min_size, 5000);
    EXPECT_EQ(d.book_event_window_ns, 1000000000u);
    EXPECT_EQ(d.vpin_bucket_volume, 5000u);
    EXPECT_EQ(d.vol_signature_window, 200u);
    EXPECT_EQ(d.book_event_capacity, 65536u);
    EXPECT_EQ(d.spread_window, 1024u);
    EXPECT_EQ(qx::ffi::analytics_config_from_ffi(&d), qx::AnalyticsConfig{});

    // Pairs a setting name with a setter that writes 7 into the field that name must reach.
    struct Case {
        const char* name;
        void (*set)(qx_analytics_config_t&);
    };
    const Case cases[] = {
        {"institutional_min_size", [](qx_analytics_config_t& r) { r.institutional_min_size = 7; }},
        {"book_event_window_ns", [](qx_analytics_config_t& r) { r.book_event_window_ns = 7; }},
        {"vpin_bucket_volume", [](qx_analytics_config_t& r) { r.vpin_bucket_volume = 7; }},
        {"vpin_window", [](qx_analytics_config_t& r) { r.vpin_window = 7; }},
        {"kyle_window", [](qx_analytics_config_t& r) { r.kyle_window = 7; }},
        {"cvd_window", [](qx_analytics_config_t& r) { r.cvd_window = 7; }},
        {"volatility_window", [](qx_analytics_config_t& r) { r.volatility_window = 7; }},
        {"noise_window", [](qx_analytics_config_t& r) { r.noise_window = 7; }},
        {"hasbrouck_window", [](qx_analytics_config_t& r) { r.hasbrouck_window = 7; }},
        {"almgren_chriss_window", [](qx_analytics_config_t& r) { r.almgren_chriss_window = 7; }},
        {"acd_window", [](qx_analytics_config_t& r) { r.acd_window = 7; }},
        {"vol_signature_window", [](qx_analytics_config_t& r) { r.vol_signature_window = 7; }},
        {"agent_type_window", [](qx_analytics_config_t& r) { r.agent_type_window = 7; }},
        {"institutional_window", [](qx_analytics_config_t& r) { r.institutional_window = 7; }},
        {"resiliency_window", [](qx_analytics_config_t& r) { r.resiliency_window = 7; }},
        {"spread_decomposition_window",
         [](qx_analytics_config_t& r) { r.spread_decomposition_window = 7; }},
        {"regime_window", [](qx_analytics_config_t& r) { r.regime_window = 7; }},
        {"book_event_capacity", [](qx_analytics_config_t& r) { r.book_event_capacity = 7; }},
        {"spread_window", [](qx_analytics_config_t& r) { r.spread_window = 7; }},
    };
    // For each name, the parsed record must equal the defaults with only that one field changed: a
    // name routed to the wrong field, or to a second field as well, makes the two converted
    // configs differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For "cvd_window" this builds the text {"cvd_window":7}.
        const auto got = analytics_record_from_json(std::string("{\"") + c.name + "\":7}");
        ASSERT_TRUE(got) << got.error();
        // Starts from a copy of the defaults so that every field the setter does not touch is
        // expected to keep its default.
        qx_analytics_config_t want = d;
        c.set(want);
        // Compares through analytics_config_from_ffi because the comparison operator is defined on
        // qx::AnalyticsConfig, not on the C record.
        EXPECT_EQ(qx::ffi::analytics_config_from_ffi(&*got),
                  qx::ffi::analytics_config_from_ffi(&want));
    }
}

TEST(AnalyticsSettings, TheFieldsCTypesBoundTheValuesAndTheLibraryClampsTheRest) {
    // Each value sits at the edge of its field's C type: INT64_MIN for a signed 64-bit field,
    // UINT64_MAX and 4294967295 for unsigned fields. Zero and null are also given.
    const auto wide = analytics_record_from_json(
        R"({"institutional_min_size":-9223372036854775808,"book_event_window_ns":18446744073709551615,)"
        R"("spread_window":4294967295,"vpin_bucket_volume":0,"kyle_window":null})");
    ASSERT_TRUE(wide) << wide.error();
    EXPECT_EQ(wide->institutional_min_size, INT64_MIN);
    EXPECT_EQ(wide->book_event_window_ns, UINT64_MAX);
    EXPECT_EQ(wide->spread_window, 4294967295u);
    // With kyle_window null, the field keeps its default of 100.
    EXPECT_EQ(wide->kyle_window, 100u) << "null counts as absent";
    // Parsing keeps these values as they are; sanitize_analytics_config then clamps them, taking
    // spread_window from 4294967295 down to 1000000 and vpin_bucket_volume from 0 up to 1.
    const qx::AnalyticsConfig clamped =
        qx::sanitize_analytics_config(qx::ffi::analytics_config_from_ffi(&*wide));
    EXPECT_EQ(clamped.spread_window, 1000000u);
    EXPECT_EQ(clamped.vpin_bucket_volume, 1u);
}

TEST(AnalyticsSettings, RefusedSettingsAreNamed) {
    struct Case {
        const char* json;
        const char* message;  // the start of the error text
    };
    const Case cases[] = {
        {R"({"vpin_window":50,"vpin_windw":50})", "vpin_windw: not an analytics setting"},
        {R"({"vpin_window":-1})", "vpin_window: -1 is out of range for an unsigned 32-bit integer"},
        {R"({"spread_window":4294967296})",
         "spread_window: 4294967296 is out of range for an unsigned 32-bit integer"},
        {R"({"book_event_window_ns":-5})", "book_event_window_ns: -5 is out of range"},
        {R"({"institutional_min_size":9223372036854775808})", "institutional_min_size: "},
        {R"({"cvd_window":"50"})", "cvd_window: expected an integer, found a string"},
        {R"({"cvd_window":50.0})", "cvd_window: expected an integer, found a floating-point"},
        {R"({"acd_window":true})", "acd_window: expected an integer, found a boolean"},
        {R"({"regime_window":{}})", "regime_window: expected an integer, found an object"},
        {R"({"kyle_window":1,"kyle_window":2})", "duplicate key `kyle_window`"},
        {R"([{"kyle_window":1}])", "expected an object at the top level, found an array"},
        {R"({"kyle_window":1} {})", "[json.exception.parse_error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto got = analytics_record_from_json(c.json);
        ASSERT_FALSE(got);
        // rfind with a start position of 0 compares only at the beginning, so this checks that the
        // error text begins with the expected message.
        EXPECT_EQ(got.error().rfind(c.message, 0), 0u) << got.error();
    }
}

}  // namespace
