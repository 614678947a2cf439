// The audit lines an engine writes through the C interface: valid JSON whatever the names and
// redaction tokens, and the announcement of a configuration read by the legacy reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace qx_test {
namespace {

// Every line of the file parsed as JSON; a line that does not parse fails the test.
std::vector<nlohmann::json> parse_lines(const std::string& path) {
    // Parsing runs with exceptions off, so a bad line records a non-fatal failure naming that line
    // instead of throwing. Its discarded value is still kept, so the vector holds one entry per
    // line.
    std::vector<nlohmann::json> out;
    for (const std::string& line : read_lines(path)) {
        auto parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << line;
        out.push_back(std::move(parsed));
    }
    return out;
}

// Returns the first object line whose "event" equals the name, or nullptr. value() supplies an
// empty default, so lines without that key never match. The pointer points into lines and is valid
// only while that vector lives.
const nlohmann::json* find_event(const std::vector<nlohmann::json>& lines, const char* event) {
    for (const nlohmann::json& l : lines) {
        if (l.is_object() && l.value("event", "") == event) {
            return &l;
        }
    }
    return nullptr;
}

TEST(EngineAudit, LinesStayValidJsonWithHostileNamesAndTokens) {
    const qx_test::ScratchDir scratch;
    const std::string audit = scratch / "audit.log";
    const std::string config_path = scratch / "c.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // qx_engine_create reads it.
    std::ofstream(config_path) << "{\"audit_log_path\":\"" << audit << "\"}";
    qx_engine_config_t config{};
    config.config_path = config_path.c_str();
    // The \x01 byte must be escaped in the JSON text. The "u" and "1" tokens turn the trailing
    // "u1" into two markers, while the escape written for the control byte stays intact.
    config.instance_id = "desk\x01u1";
    // Tokens that occur in the JSON syntax, the escapes, the key names, the numbers and the
    // booleans of the lines; none of those may be touched.
    config.audit_redact_tokens = "token, 1, u, true, \", \\, oken, event, ts";
    qx_engine_t* engine = nullptr;
    ASSERT_EQ(qx_engine_create(&config, &engine), QX_STATUS_OK);
    ASSERT_EQ(qx_engine_start(engine), QX_STATUS_OK);

    const char* venue = "V\"1\\";
    const char* symbol = "\token\x1f";  // a tab, then "oken", then a unit separator
    const qx_symbol_ref_t ref{venue, symbol, 1};
    qx_subscription_t* sub = nullptr;
    // A null callback is still accepted and still writes a subscription_added line, with depth 1
    // shown as depth_levels.
    ASSERT_EQ(qx_subscribe(engine, &ref, QX_CALLBACK_TRADE, nullptr, nullptr, &sub), QX_STATUS_OK);
    const qx_external_feed_config_t feed{1, 1};
    ASSERT_EQ(qx_configure_external_feed(engine, &feed), QX_STATUS_OK);
    ASSERT_EQ(qx_external_set_reconnecting(engine, 1), QX_STATUS_OK);
    const qx_trade_t t{{venue, symbol, 0}, 100, 1, QX_SIDE_ASK, 0, 1, 2};
    // The stale-feed flag makes this ingest write a signal_blocked line. The call still returns
    // OK, and the trade is counted in engine_stopped's processed_events of 1.
    ASSERT_EQ(qx_ingest_trade(engine, &t, QX_QUALITY_STALE_FEED), QX_STATUS_OK);
    ASSERT_EQ(qx_reset_symbol_session(engine, &ref), QX_STATUS_OK);
    ASSERT_EQ(qx_unsubscribe_symbol(engine, &ref), QX_STATUS_OK);
    ASSERT_EQ(qx_engine_stop(engine), QX_STATUS_OK);
    qx_engine_destroy(engine);
    qx_unsubscribe(sub);

    // The file is read only after stop and destroy, so the engine_stopping and engine_stopped
    // lines are expected in it.
    const std::vector<nlohmann::json> lines = parse_lines(audit);
    const std::string venue_out = "V[REDACTED][REDACTED][REDACTED]";
    // Only "oken" matches here. The listed "token" does not, because a tab comes before "oken", so
    // the tab and the unit separator stay and must be escaped.
    const std::string symbol_out = "\t[REDACTED]\x1f";
    struct Expected {
        const char* event;
        nlohmann::json details;
    };
    const Expected expected[] = {
        {"subscription_added", {{"venue", venue_out}, {"symbol", symbol_out}, {"depth_levels", 1}}},
        {"external_feed_configured", {{"stale_after_ms", 1}, {"enforce_sequence", true}}},
        {"external_feed_reconnecting", {{"reconnecting", true}}},
        {"signal_blocked", {{"venue", venue_out}, {"symbol", symbol_out}, {"quality_flags", 33}}},
        {"session_reset", {{"venue", venue_out}, {"symbol", symbol_out}}},
        {"subscription_removed", {{"venue", venue_out}, {"symbol", symbol_out}}},
        {"engine_stopping", {{"draining", true}}},
        {"engine_stopped", {{"processed_events", 1}}},
    };
    // Each details object must equal the expected one exactly, and ts must still be an unsigned
    // number, so no token touched a key or a numeric value.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.event);
        const nlohmann::json* line = find_event(lines, e.event);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ((*line)["details"], e.details);
        EXPECT_TRUE((*line)["ts"].is_number_unsigned());
    }
    const nlohmann::json* started = find_event(lines, "engine_started");
    ASSERT_NE(started, nullptr);
    EXPECT_EQ((*started)["details"]["instance_id"], "desk\x01[REDACTED][REDACTED]");
    // Converting to std::string throws if config_hash is not a JSON string, and gtest reports that
    // as a test failure.
    const std::string hash = (*started)["details"]["config_hash"];
    EXPECT_EQ(hash.size(), 16u) << "the digest is the library's own text and is not redacted";
}

// Engines created from files that the strict readers reject, and one they accept.
TEST(EngineAudit, LegacyFallbackIsAnnouncedAtCreation) {
    const qx_test::ScratchDir scratch;
    struct Case {
        const char* file;
        std::string text;
        const char* format;  // nullptr: the strict reader accepts the file
    };
    const std::string audit_line = "audit_log_path = \"" + (scratch / "audit.log") + "\"\n";
    const Case cases[] = {
        // A quoted number fails the strict reader; the array of tokens must still be a list.
        {"legacy.toml",
         audit_line + "audit_max_bytes = \"1048576\"\naudit_redact_tokens = [\"hunter2\"]\n",
         "toml"},
        {"legacy.json",
         "{\n\"audit_log_path\": \"" + (scratch / "audit.log") +
             "\",\n\"signal_threshold\": 5,\n\"signal_threshold\": 6,\n"
             "\"audit_redact_tokens\": [\"hunter2\"]\n}\n",
         "json"},
        {"typed.toml", audit_line + "audit_redact_tokens = [\"hunter2\"]\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The log is deleted before each case so lines.front() is this engine's first line. On the
        // first pass no file exists, and the failed remove is ignored.
        std::remove((scratch / "audit.log").c_str());
        const std::string path = scratch / c.file;
        std::ofstream(path) << c.text;
        qx_engine_config_t config{};
        config.config_path = path.c_str();
        qx_engine_t* engine = nullptr;
        ASSERT_EQ(qx_engine_create(&config, &engine), QX_STATUS_OK);
        ASSERT_EQ(qx_engine_start(engine), QX_STATUS_OK);
        const qx_symbol_ref_t ref{"CME", "hunter2", 0};
        qx_subscription_t* sub = nullptr;
        // The symbol is exactly the one token listed in each file, so its redaction shows the
        // token list was read, whether by the strict or the legacy reader.
        ASSERT_EQ(qx_subscribe(engine, &ref, 1, nullptr, nullptr, &sub), QX_STATUS_OK);
        qx_unsubscribe(sub);
        qx_engine_destroy(engine);

        const std::vector<nlohmann::json> lines = parse_lines(scratch / "audit.log");
        ASSERT_FALSE(lines.empty());
        const nlohmann::json* added = find_event(lines, "subscription_added");
        ASSERT_NE(added, nullptr);
        EXPECT_EQ((*added)["details"]["symbol"], "[REDACTED]") << "the listed token is redacted";
        // With a file the strict reader accepts, no fallback line may appear anywhere, so the
        // format checks are skipped.
        if (c.format == nullptr) {
            EXPECT_EQ(find_event(lines, "config_legacy_fallback"), nullptr);
            continue;
        }
        // The fallback line must be the very first line, ahead of engine_started.
        EXPECT_EQ(lines.front()["event"], "config_legacy_fallback") << "written at creation";
        const nlohmann::json& details = lines.front()["details"];
        EXPECT_EQ(details["format"], c.format);
        const std::string warning = details["warning"];
        const std::string prefix = std::string("loaded config via legacy ") + c.format +
                                   " fallback after strict parse failed: ";
        // rfind from position 0 is a starts-with test; the parser error text after the prefix is
        // left unchecked.
        EXPECT_EQ(warning.rfind(prefix, 0), 0u) << warning;
    }
}

}  // namespace
}  // namespace qx_test
