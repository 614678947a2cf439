// Engine creation from records and files, start and stop, ingest, sequence and staleness flags,
// the signal quality gate and session reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "adapters/mock_adapter.h"
#include "engine_fixture.h"
#include "ffi/support/engine_config_record.h"

namespace qx_test {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The working directory is moved into the scratch directory so that the relative default audit
// path is created there; it is restored at the end.
TEST(EngineCreate, ZeroedRecordUsesBuiltInSettings) {
    const qx_test::ScratchDir scratch;
    const std::string& dir = scratch.path();
    // getcwd returns null if the current path does not fit in the 4096 bytes, and the assertion
    // then stops the test.
    char old_cwd[4096];
    ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    qx_engine_config_t config{};
    qx_engine_t* engine = nullptr;
    ASSERT_EQ(qx_engine_create(&config, &engine), QX_STATUS_OK);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/audit"));
    const Engine& e = *engine->engine;
    EXPECT_EQ(e.config().instance_id, "default");
    EXPECT_EQ(e.config().audit_log_path, "audit/quorix_audit.log");
    // The defaults are 10 MiB (10 × 1024 × 1024) and 7 days (7 × 86400 s).
    EXPECT_EQ(e.config().data_retention_max_bytes, 10485760u);
    EXPECT_EQ(e.config().data_retention_max_age_secs, 604800u);
    EXPECT_FALSE(e.has_rolling_store());
    EXPECT_EQ(qx_engine_start(engine), QX_STATUS_OK);
    qx_engine_destroy(engine);
    // The file exists only because start wrote its audit events into it.
    EXPECT_TRUE(std::filesystem::exists(dir + "/audit/quorix_audit.log"));
    ASSERT_EQ(::chdir(old_cwd), 0);
}

TEST(EngineCreate, RecordOverridesAndFailures) {
    const qx_test::ScratchDir scratch;
    const std::string& dir = scratch.path();
    const std::string path = dir + "/c.toml";
    // The file turns persistence on and sets instance_id, so the record's fields can be seen
    // either overriding these values or leaving them in place.
    std::ofstream(path) << "instance_id = \"file\"\nenable_persistence = true\naudit_log_path = \""
                        << dir << "/a.log\"\ndata_root = \"" << dir
                        << "/data\"\ndata_retention_max_bytes = 1000\n";
    qx_engine_config_t config{};
    config.config_path = path.c_str();
    config.instance_id = "   ";  // blank: absent
    // Splitting this gives no tokens, so the engine keeps the built-in redact list checked below.
    config.audit_redact_tokens = " , ,";
    config.audit_max_files = 9;
    qx_engine_t* engine = nullptr;
    ASSERT_EQ(qx_engine_create(&config, &engine), QX_STATUS_OK);
    EXPECT_EQ(engine->engine->config().instance_id, "file");
    EXPECT_FALSE(engine->engine->has_rolling_store()) << "the record's 0 turns persistence off";
    EXPECT_EQ(engine->engine->config().audit_max_files, 9u);
    EXPECT_EQ(engine->engine->config().audit_redact_tokens,
              (std::vector<std::string>{"secret", "password", "token", "api_key"}));
    qx_engine_destroy(engine);

    config.audit_redact_tokens = "alpha, beta";
    // Only an all-blank value counts as absent; a value with text is kept with its spaces, as the
    // check on " ab " shows.
    config.instance_id = " ab ";
    config.enable_persistence = 1;
    ASSERT_EQ(qx_engine_create(&config, &engine), QX_STATUS_OK);
    EXPECT_EQ(engine->engine->config().audit_redact_tokens,
              (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(engine->engine->config().instance_id, " ab ");
    EXPECT_TRUE(engine->engine->has_rolling_store());
    qx_engine_destroy(engine);

    // The handle is reset to null first, so each failing create below is seen to leave it null.
    engine = nullptr;
    const std::string missing = dir + "/missing.toml";
    config.config_path = missing.c_str();
    // The two failures get different statuses: a file that cannot be read gives INVALID_ARGUMENT,
    // while a file that is read but holds an invalid value (signal_threshold 0) gives REFUSED.
    EXPECT_EQ(qx_engine_create(&config, &engine), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(engine, nullptr);

    const std::string invalid = dir + "/bad.json";
    std::ofstream(invalid) << "{\"signal_threshold\":0,\"audit_log_path\":\"" << dir << "/b.log\"}";
    config.config_path = invalid.c_str();
    EXPECT_EQ(qx_engine_create(&config, &engine), QX_STATUS_REFUSED);
    EXPECT_EQ(engine, nullptr);

    // A one-line document the strict reader rejects (a duplicate key) is refused, not loaded
    // as the built-in defaults with the audit log in ./audit/.
    const std::string duplicate = dir + "/duplicate.json";
    std::ofstream(duplicate) << "{\"instance_id\":\"desk-1\",\"audit_log_path\":\"" << dir
                             << "/d.log\",\"audit_max_files\":5,\"audit_max_files\":5}";
    config.config_path = duplicate.c_str();
    EXPECT_EQ(qx_engine_create(&config, &engine), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(engine, nullptr);
    // qx_last_error_message still holds the text of the failed create, which names the repeated
    // key.
    const std::string error = qx_last_error_message();
    EXPECT_NE(error.find("strict json parse failed: duplicate key `audit_max_files`"),
              std::string::npos)
        << error;
}

TEST(EngineCreate, RedactTokenSplit) {
    // Each piece is trimmed and empty pieces are dropped, so "a, b ,,c" gives three tokens and an
    // input of only commas and blanks gives none.
    EXPECT_EQ(ffi::split_redact_tokens("a, b ,,c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(ffi::split_redact_tokens(" , , ").empty());
    EXPECT_EQ(ffi::split_redact_tokens("x"), (std::vector<std::string>{"x"}));
}

class StoppedEngine : public EngineFixture {
  protected:
    bool start_engine() const override { return false; }
};

// Ingest, poll, health tick, feed configuration and reconnect marking are all refused while the
// engine is stopped. The subscription made while running lasts through stop and start: the trade
// after the restart reaches its callback.
TEST_F(StoppedEngine, IngestAndPollNeedStart) {
    Received received;
    qx_symbol_ref_t ref{"X", "Y", 0};
    qx_subscription_t* sub = nullptr;
    // The mock adapter accepts subscriptions only while connected.
    EXPECT_EQ(qx_subscribe(engine_, &ref, QX_CALLBACK_TRADE, Received::record, &received, &sub),
              QX_STATUS_REFUSED);
    EXPECT_EQ(sub, nullptr);
    ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    ASSERT_EQ(qx_subscribe(engine_, &ref, QX_CALLBACK_TRADE, Received::record, &received, &sub),
              QX_STATUS_OK);
    ASSERT_EQ(qx_engine_stop(engine_), QX_STATUS_OK);
    EXPECT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_REFUSED);
    EXPECT_EQ(qx_engine_poll_once(engine_, 0), QX_STATUS_REFUSED);
    EXPECT_EQ(qx_external_health_tick(engine_), QX_STATUS_REFUSED);
    const qx_external_feed_config_t feed{0, 1};
    EXPECT_EQ(qx_configure_external_feed(engine_, &feed), QX_STATUS_REFUSED);
    EXPECT_EQ(qx_external_set_reconnecting(engine_, 1), QX_STATUS_REFUSED);
    EXPECT_TRUE(received.calls.empty());
    EXPECT_EQ(engine().processed_events(), 0u);
    ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    EXPECT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(received.calls.size(), 1u);
    qx_unsubscribe(sub);
}

TEST_F(StoppedEngine, StartAndStopWriteAuditEvents) {
    ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    ASSERT_EQ(qx_engine_stop(engine_), QX_STATUS_OK);
    // A second stop still returns OK and writes another pair of lines. That gives five lines in
    // all: started, stopping with draining, the line with the processed count, then stopping and
    // stopped from the repeated stop.
    ASSERT_EQ(qx_engine_stop(engine_), QX_STATUS_OK);
    const auto lines = read_lines(audit_path());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(contains(lines[0], "\"event\":\"engine_started\""));
    EXPECT_TRUE(contains(lines[0], "\"instance_id\":\"test\",\"config_hash\":\""));
    EXPECT_TRUE(contains(lines[1], "\"event\":\"engine_stopping\""));
    EXPECT_TRUE(contains(lines[1], "{\"draining\":true}"));
    EXPECT_TRUE(contains(lines[2], "{\"processed_events\":0}"));
    EXPECT_TRUE(contains(lines[3], "engine_stopping"));
    EXPECT_TRUE(contains(lines[4], "engine_stopped"));
}

using EngineIngest = EngineFixture;

TEST_F(EngineIngest, TradeSequenceFlags) {
    // Worked sequence: 5 and 6 are in order; 8 skips 7, giving a gap; the second 8 repeats and 7
    // falls behind, both out of order; 9 is the next after the highest stored value 8, so it is
    // clean and the stored sequence becomes 9.
    const uint64_t sequences[] = {5, 6, 8, 8, 7, 9};
    const QualityFlags expected[] = {0, 0, kSequenceGap, kOutOfOrder, kOutOfOrder, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK, sequences[i]), QX_STATUS_OK);
        EXPECT_EQ(engine().current_flags(), expected[i]) << "event " << i;
    }
    EXPECT_EQ(*engine().find({"X", "Y"})->trade_sequence, 9u);
    // Book sequences are checked on their own; 0 is never checked or stored.
    ASSERT_EQ(book("X", "Y", QX_SIDE_BID, 0, 99, 1, QX_BOOK_UPSERT, 3), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), 0u);
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK, 0), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), 0u);
    EXPECT_TRUE(contains(metrics(),
                         "\"external_trade_sequence_symbols\":1,"
                         "\"external_book_sequence_symbols\":1"));
}

// An engine on the mock adapter whose clock the test sets, behind a C handle.
class EngineOnTestClock : public EngineFixture {
  protected:
    // SetUp is replaced whole: no config file is written, EngineConfig defaults are used, and the
    // engine's clock is the `now` field, which the tests move by hand.
    void SetUp() override {
        auto built = Engine::build_with_adapter(
            EngineConfig{}, AuditLog(dir_ + "/audit.log", {}, 1 << 20, 2),
            std::make_unique<MockAdapter>(), nullptr, [this] { return now; });
        ASSERT_TRUE(built);
        engine_ = new qx_engine;
        engine_->engine = std::move(*built);
        ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    }
    // 10^12 ns, that is 1000 s.
    uint64_t now = 1'000'000'000'000;
};

TEST_F(EngineOnTestClock, StalenessUsesTheEngineClockBetweenPushes) {
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), 0u) << "the first pushed event is never stale";
    // The check is strict: a gap of exactly 15 s passes, while 15.001 s sets kStaleFeed.
    now += 15'000'000'000;  // exactly the limit
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), 0u);
    now += 15'001'000'000;
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), kStaleFeed);

    // The health tick reports staleness without a new event; 0 disables the check.
    now += 20'000'000'000;
    // The tick reads the clock without an event; 20 s after the last push the feed is still
    // flagged stale.
    ASSERT_EQ(qx_external_health_tick(engine_), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), kStaleFeed);
    // Setting the first field to 0 turns the staleness check off, and the stale flag clears at
    // once.
    const qx_external_feed_config_t off{0, 1};
    ASSERT_EQ(qx_configure_external_feed(engine_, &off), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), 0u);
    ASSERT_EQ(qx_external_set_reconnecting(engine_, 1), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), kAdapterDegraded);
    // Flags passed with an event are ORed into the engine's current flags, together with
    // kAdapterDegraded from reconnecting.
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK, 0, kClockSkew), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), kAdapterDegraded | kClockSkew);
}

TEST_F(EngineIngest, QualityGateBlocksTheSignalAndAudits) {
    // Clock skew alone neither blocks the signal nor shows up in its quality_flags, which stay 0.
    ASSERT_EQ(trade("X", "Y", 100, 5, QX_SIDE_ASK, 0, kClockSkew), QX_STATUS_OK);
    qx_symbol_ref_t ref{"X", "Y", 0};
    auto snapshot = [&] {
        return query(
            [&](void* b, uint32_t* l) { return qx_get_signal_snapshot(engine_, &ref, b, l); });
    };
    EXPECT_EQ(
        snapshot(),
        R"({"module":"delta_momentum_v1","state":"neutral","confidence_bps":500,"quality_flags":0,"reason":"delta_inside_band"})");

    // Adding kStaleFeed blocks the signal. The reported 5 is the two bits together: skew is 4 (see
    // the health test), so stale is 1.
    ASSERT_EQ(trade("X", "Y", 100, 5, QX_SIDE_ASK, 0, kStaleFeed | kClockSkew), QX_STATUS_OK);
    EXPECT_EQ(
        snapshot(),
        R"({"module":"delta_momentum_v1","state":"blocked","confidence_bps":500,"quality_flags":5,"reason":"blocked_by_quality_gate"})");
    EXPECT_EQ(
        returned([&](char** o, uint32_t* l) {
            return qx_get_signal_explanation_json(engine_, &ref, o, l);
        }),
        R"({"module_id":"delta_momentum_v1","state":"blocked","confidence_bps":500,"quality_flags":5,"reason_code":"quality_blocked","reason":"blocked_by_quality_gate","inputs":[],"thresholds":[],"confidence_components":[]})");
    const auto lines = read_lines(audit_path());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(contains(lines.back(), "\"event\":\"signal_blocked\""));
    // Blocking writes a signal_blocked audit line naming the symbol and the flags that caused it.
    EXPECT_TRUE(contains(lines.back(), "{\"venue\":\"X\",\"symbol\":\"Y\",\"quality_flags\":5}"));
}

TEST_F(EngineIngest, TradeWithoutBookCreatesOnlyTradeFlowState) {
    ASSERT_EQ(trade("X", "T", 100, 5, QX_SIDE_ASK), QX_STATUS_OK);
    // A trade with no book builds only the trade-flow parts: accumulator, signal and explanation,
    // but no book and no classifier.
    const InstrumentState* s = engine().find({"X", "T"});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->book);
    EXPECT_FALSE(s->classifier);
    EXPECT_TRUE(s->accumulator);
    EXPECT_TRUE(s->signal);
    EXPECT_TRUE(s->explanation);
    ASSERT_EQ(book("X", "T", QX_SIDE_BID, 0, 99, 5), QX_STATUS_OK);
    ASSERT_EQ(trade("X", "T", 100, 5, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_TRUE(s->classifier) << "trades on an instrument with a book are classified";
    // processed_events 3 counts the trade, the book update and the second trade.
    EXPECT_TRUE(contains(metrics(),
                         "\"processed_events\":3,\"symbols\":1,\"book_symbols\":1,"
                         "\"analytics_symbols\":1,\"signal_symbols\":1"));
}

TEST_F(EngineIngest, SessionResetClearsOnlyTheTradeFlow) {
    ASSERT_EQ(book("X", "Y", QX_SIDE_BID, 0, 99, 5), QX_STATUS_OK);
    // Thirty aggressive buys of 10 against the 99 bid move the signal to long_bias before the
    // reset.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(trade("X", "Y", 100, 10, QX_SIDE_ASK), QX_STATUS_OK);
    }
    qx_symbol_ref_t ref{"X", "Y", 0};
    EXPECT_TRUE(contains(
        query([&](void* b, uint32_t* l) { return qx_get_signal_snapshot(engine_, &ref, b, l); }),
        "long_bias"));
    ASSERT_EQ(qx_reset_symbol_session(engine_, &ref), QX_STATUS_OK);
    // The reset sets the analytics to zero and returns the signal to neutral, but the book keeps
    // its level at 99.
    EXPECT_EQ(
        query([&](void* b, uint32_t* l) { return qx_get_analytics_snapshot(engine_, &ref, b, l); }),
        R"({"delta":0,"cumulative_delta":0,"buy_volume":0,"sell_volume":0,"last_price":0,"point_of_control":0,"value_area_low":0,"value_area_high":0})");
    EXPECT_TRUE(contains(
        query([&](void* b, uint32_t* l) { return qx_get_signal_snapshot(engine_, &ref, b, l); }),
        "\"state\":\"neutral\""));
    EXPECT_TRUE(contains(
        query([&](void* b, uint32_t* l) { return qx_get_book_snapshot(engine_, &ref, b, l); }),
        "\"price\":99"));
    qx_symbol_ref_t unknown{"X", "never", 0};
    // Resetting a symbol the engine never saw still returns OK and still writes the session_reset
    // audit line.
    EXPECT_EQ(qx_reset_symbol_session(engine_, &unknown), QX_STATUS_OK);
    EXPECT_TRUE(contains(read_lines(audit_path()).back(), "session_reset"));
}

}  // namespace
}  // namespace qx_test
