// The audit log on real files: line format, redaction, rotation and failures; and the event
// details objects the engine writes.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "runtime/engine/audit_events.h"
#include "runtime/engine/audit_log.h"

namespace qx {
namespace {

// Reads the whole file in binary mode, so the byte counts compared below, such as 100u, are
// exactly the bytes the log wrote.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file's contents, so a test can give the log a current or numbered file of a chosen
// size before the append that may rotate it.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// A line of event "e", details "{}" and ts 0 is 34 bytes.
constexpr std::size_t kLineLen = 34;
// The exact line append_at writes for event "e", empty details and ts 0; its size is checked
// against kLineLen before the rotation sizes rely on it.
const std::string kLine = "{\"event\":\"e\",\"details\":{},\"ts\":0}\n";

TEST(AuditLog, LineFormatAndWallClockSeconds) {
    qx_test::ScratchDir dir;
    const AuditLog log(dir / "audit.log", {}, 1 << 20, 5);
    ASSERT_EQ(kLine.size(), kLineLen);
    // append_at takes the ts from its third argument, so both lines can be compared byte for byte:
    // the details keep their keys and the number goes in unquoted.
    ASSERT_TRUE(log.append_at("e", {}, 0));
    ASSERT_TRUE(
        log.append_at("engine_stopped", AuditDetails().u64("processed_events", 3), 1700000000));
    EXPECT_EQ(read_text(log.path()),
              kLine +
                  "{\"event\":\"engine_stopped\",\"details\":{\"processed_events\":3},"
                  "\"ts\":1700000000}\n");

    // append reads the wall clock itself, in whole seconds, so its ts can only be checked to lie
    // between two readings taken just before and just after it.
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    ASSERT_TRUE(log.append("engine_stopping", audit_engine_stopping_details()));
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));
    const std::string text = read_text(log.path());
    // rfind finds the last line; the text from there still ends with its newline, which the JSON
    // parser accepts as trailing whitespace.
    const std::string last = text.substr(text.rfind("{\"event\":\"engine_stopping\""));
    const auto ts = nlohmann::json::parse(last)["ts"].get<std::uint64_t>();
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, after);
}

TEST(AuditLog, RedactsTokensAsConfiguredLowerAndUpperCase) {
    const AuditLog log("unused", {"secret", "", "Token"}, 100, 1);
    // Each token is matched as configured, in lower case and in upper case: "Token" catches
    // "Token", "token" and "TOKEN", but "secret" leaves "Secret" alone, since that is none of its
    // three forms.
    EXPECT_EQ(log.redact("Secret secret TOKEN token Token"),
              "Secret [REDACTED] [REDACTED] [REDACTED] [REDACTED]");
    // No word boundary is needed: "secretsecret" holds two matches side by side, and each is
    // replaced.
    EXPECT_EQ(log.redact("secretsecret tokentoken"), "[REDACTED][REDACTED] [REDACTED][REDACTED]");
    // Each replacement step works on the result of the one before, so a token found inside an
    // earlier "[REDACTED]" marker is replaced there too: "RED" as configured, then in upper case.
    const AuditLog markers("unused", {"ab", "RED"}, 100, 1);
    EXPECT_EQ(markers.redact("ab"), "[[[REDACTED]ACTED]ACTED]");
}

TEST(AuditLog, RotatesWhenTheLineWouldPassMaxBytes) {
    qx_test::ScratchDir dir;
    const std::string path = dir / "a.log";
    const AuditLog log(path, {}, 100, 3);

    // 66 bytes plus the 34-byte line make exactly 100, which is not more than max_bytes, so the
    // line goes into the same file.
    write_text(path, std::string(100 - kLineLen, 'x'));
    ASSERT_TRUE(log.append_at("e", {}, 0));
    EXPECT_FALSE(exists(path + ".1")) << "exactly max_bytes is not more than max_bytes";
    EXPECT_EQ(read_text(path).size(), 100u);

    // 67 plus 34 is 101, more than 100, so the old contents move whole to .1 before the line is
    // written.
    write_text(path, std::string(100 - kLineLen + 1, 'x'));
    ASSERT_TRUE(log.append_at("e", {}, 0));
    EXPECT_EQ(read_text(path + ".1"), std::string(100 - kLineLen + 1, 'x'));
    EXPECT_EQ(read_text(path), kLine) << "the line starts a new file";
}

TEST(AuditLog, RotationShiftsNumberedFilesAndDropsTheOldest) {
    qx_test::ScratchDir dir;
    const std::string path = dir / "a.log";
    // "current" is 7 bytes and 7 plus 34 is 41, past 40, so this append rotates: .2 is dropped, .1
    // becomes .2 and the current file becomes .1.
    const AuditLog log(path, {}, 40, 2);
    write_text(path, "current");
    write_text(path + ".1", "one");
    write_text(path + ".2", "two");
    ASSERT_TRUE(log.append_at("e", {}, 0));
    EXPECT_EQ(read_text(path + ".2"), "one");
    EXPECT_EQ(read_text(path + ".1"), "current");
    EXPECT_EQ(read_text(path), kLine);
    EXPECT_FALSE(exists(path + ".3"));

    // A missing file rotates when the line alone is too long, and numbered files still shift.
    std::filesystem::remove(path);
    // Before this append .1 holds "current" and .2 holds "one"; the 34-byte line alone passes 10,
    // so .1 still shifts to .2 although there is no current file to move.
    const AuditLog tiny(path, {}, 10, 2);
    ASSERT_TRUE(tiny.append_at("e", {}, 0));
    EXPECT_EQ(read_text(path + ".2"), "current");
    EXPECT_EQ(read_text(path), kLine);
}

TEST(AuditLog, ZeroMaxFilesDeletesTheCurrentFile) {
    qx_test::ScratchDir dir;
    const std::string path = dir / "a.log";
    // With max_files 0 there is no numbered file to rotate into: 12 plus 34 passes 40, the old
    // contents are dropped and no .1 appears.
    const AuditLog log(path, {}, 40, 0);
    write_text(path, "old contents");
    ASSERT_TRUE(log.append_at("e", {}, 0));
    EXPECT_EQ(read_text(path), kLine);
    EXPECT_FALSE(exists(path + ".1"));
    EXPECT_EQ(rotated_path("audit/quorix_audit.log", 1), "audit/quorix_audit.log.1");
}

TEST(AuditLog, FailuresAreIoErrorsAndStopBeforeWriting) {
    qx_test::ScratchDir dir;
    // The parent directory does not exist, so opening fails with ENOENT, whose number shows in the
    // message as "(os error 2)".
    const AuditLog nowhere(dir / "missing/a.log", {}, 100, 1);
    auto r = nowhere.append_at("e", {}, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RuntimeErrorKind::Io);
    EXPECT_NE(r.error().message.find("(os error 2)"), std::string::npos) << r.error().message;

    // The oldest rotated "file" is a non-empty directory, so it cannot be deleted.
    const std::string path = dir / "b.log";
    // 90 plus 34 passes 100, so this append must rotate first, and with max_files 1 that starts by
    // removing .1.
    write_text(path, std::string(90, 'x'));
    std::filesystem::create_directories(path + ".1/inside");
    const AuditLog blocked(path, {}, 100, 1);
    r = blocked.append_at("e", {}, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, RuntimeErrorKind::Io);
    EXPECT_EQ(read_text(path), std::string(90, 'x')) << "the line is not written";
}

TEST(AuditEvents, DetailsObjectsEscapeHostTexts) {
    const SymbolView plain{"CME", "ESZ5"};
    // The venue holds a quote and a backslash; the symbol holds a newline and a quote that, left
    // unescaped, would close the string and add a "forged" key.
    const SymbolView hostile{"ve\"n\\", "s\nx\",\"forged\":\"1"};
    struct Case {
        AuditDetails details;
        std::string expected;
    };
    const Case cases[] = {
        {audit_engine_started_details("desk\"1", "00ff"),
         R"({"instance_id":"desk\"1","config_hash":"00ff"})"},
        {audit_engine_stopping_details(), R"({"draining":true})"},
        {audit_engine_stopped_details(42), R"({"processed_events":42})"},
        {audit_subscription_added_details(plain, 10),
         R"({"venue":"CME","symbol":"ESZ5","depth_levels":10})"},
        {audit_subscription_removed_details(hostile),
         R"({"venue":"ve\"n\\","symbol":"s\nx\",\"forged\":\"1"})"},
        {audit_session_reset_details(plain), R"({"venue":"CME","symbol":"ESZ5"})"},
        {audit_external_feed_configured_details(15000, true),
         R"({"stale_after_ms":15000,"enforce_sequence":true})"},
        {audit_external_feed_reconnecting_details(false), R"({"reconnecting":false})"},
        {audit_signal_blocked_details(plain, 33),
         R"({"venue":"CME","symbol":"ESZ5","quality_flags":33})"},
        {audit_backpressure_details(10, 4, 6, 4),
         R"({"drained_events":10,"processed_events":4,"dropped_events":6,"max_events_per_poll":4})"},
        {audit_config_legacy_fallback_details("toml", "strict \"x\" failed"),
         R"({"format":"toml","warning":"strict \"x\" failed"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.details.to_json(), c.expected);
    }

    // Written through the log, every line stays valid JSON and keeps the texts intact.
    qx_test::ScratchDir dir;
    const AuditLog log(dir / "a.log", {"secret"}, 1 << 20, 1);
    ASSERT_TRUE(log.append(kAuditSignalBlocked, audit_signal_blocked_details(hostile, 1)));
    ASSERT_TRUE(log.append(kAuditEngineStarted, audit_engine_started_details("my-secret", "ab")));
    std::istringstream lines(read_text(dir / "a.log"));
    std::vector<nlohmann::json> parsed;
    // Each line is parsed on its own; an unescaped newline in the symbol would split the first
    // event over two lines, failing both the parse and the count of two.
    for (std::string line; std::getline(lines, line);) {
        parsed.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["event"], "signal_blocked");
    EXPECT_EQ(parsed[0]["details"]["venue"], "ve\"n\\");
    EXPECT_EQ(parsed[0]["details"]["symbol"], "s\nx\",\"forged\":\"1");
    EXPECT_FALSE(parsed[0]["details"].contains("forged"));
    EXPECT_EQ(parsed[1]["details"]["instance_id"], "my-[REDACTED]");
}

// Redaction works on each raw text value before it is escaped, so whatever the tokens, every
// line parses and only the texts from the host or the configuration change.
TEST(AuditLog, RedactsRawTextsAndKeepsEveryLineValidJson) {
    const SymbolView tab_oken{"CME", "\token"};  // a tab, then "oken"
    const SymbolView quoted{"a\"b\\c", "ES1\x01u"};
    struct Case {
        const char* what;
        std::vector<std::string> tokens;
        AuditDetails details;
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"a token that only the escaped form would hold",
         {"token"},
         audit_session_reset_details(tab_oken),
         {{"venue", "CME"}, {"symbol", "\token"}}},
        {"tokens inside numbers, keys and booleans",
         {"1", "u", "true", "v", "depth_levels", "ts", "event", "details"},
         audit_subscription_added_details(quoted, 1),
         {{"venue", "a\"b\\c"}, {"symbol", "ES[REDACTED]\x01[REDACTED]"}, {"depth_levels", 1}}},
        {"booleans stay booleans",
         {"true", "false", "r"},
         audit_external_feed_configured_details(15000, true),
         {{"stale_after_ms", 15000}, {"enforce_sequence", true}}},
        {"a quote and a backslash are found in the raw text",
         {"\"", "\\"},
         audit_signal_blocked_details(quoted, 1),
         {{"venue", "a[REDACTED]b[REDACTED]c"}, {"symbol", "ES1\x01u"}, {"quality_flags", 1}}},
        {"control characters in a token",
         {"\x01"},
         audit_session_reset_details(quoted),
         {{"venue", "a\"b\\c"}, {"symbol", "ES1[REDACTED]u"}}},
        {"the digest is the library's own text",
         {"0", "f", "desk"},
         audit_engine_started_details("desk-0", "00000000000000ff"),
         {{"instance_id", "[REDACTED]-[REDACTED]"}, {"config_hash", "00000000000000ff"}}},
        {"a warning is a configuration text",
         {"hunter2"},
         audit_config_legacy_fallback_details("toml", "line 3: hunter2 is not a number"),
         {{"format", "toml"}, {"warning", "line 3: [REDACTED] is not a number"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx_test::ScratchDir dir;
        const AuditLog log(dir / "a.log", c.tokens, 1 << 20, 1);
        ASSERT_TRUE(log.append_at("event_name", c.details, 1700000000));
        const std::string text = read_text(dir / "a.log");
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(text.back(), '\n');
        // The trailing newline is cut and parsing runs without exceptions, so a broken line
        // becomes a discarded value and the assertion prints the text instead of throwing.
        const auto line = nlohmann::json::parse(text.substr(0, text.size() - 1), nullptr, false);
        ASSERT_FALSE(line.is_discarded()) << text;
        EXPECT_EQ(line["event"], "event_name");
        // Neither the ts nor the top-level keys are redacted, even where a case lists "ts",
        // "event" or a digit of the ts as a token.
        EXPECT_EQ(line["ts"], 1700000000u);
        EXPECT_EQ(line["details"], c.expected) << text;
    }
}

}  // namespace
}  // namespace qx
