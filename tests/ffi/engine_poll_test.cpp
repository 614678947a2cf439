// The poll loop: backpressure, the circuit breaker, and the health sequence and documents.
#include <gtest/gtest.h>

#include <cstdlib>

#include "adapters/mock_adapter.h"
#include "engine_fixture.h"
#include "runtime/engine/engine_documents.h"

namespace qx_test {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The timestamps keep their default values; only the symbol, price, size and aggressor are set.
TradePrint make_trade(const char* symbol, int64_t price) {
    TradePrint t;
    t.symbol = {"X", symbol};
    t.price = price;
    t.size = 1;
    t.aggressor = Side::Ask;
    return t;
}

class Backpressure : public EngineFixture {
  protected:
    void SetUp() override {
        ::setenv("QX_RUNTIME_MAX_EVENTS_PER_POLL", " 2 ", 1);
        EngineFixture::SetUp();
        ::unsetenv("QX_RUNTIME_MAX_EVENTS_PER_POLL");
    }
    bool on_mock() const override { return true; }
};

TEST_F(Backpressure, KeepsTheOldestEventsAndReportsStatus5) {
    Received trades;
    qx_symbol_ref_t ref{"X", "A", 0};
    qx_subscription_t* sub = nullptr;
    ASSERT_EQ(qx_subscribe(engine_, &ref, QX_CALLBACK_TRADE, Received::record, &trades, &sub),
              QX_STATUS_OK);
    MockAdapter& mock = this->mock();
    // Five events against a limit of 2: the oldest two (prices 101 and 102) are processed and the
    // other three are dropped.
    for (int i = 1; i <= 5; ++i) {
        mock.queue_event(RawEvent::trade(make_trade("A", 100 + i)));
    }
    // Dropping gives QX_STATUS_CAPACITY instead of OK, and the processed events carry
    // kAdapterDegraded.
    EXPECT_EQ(qx_engine_poll_once(engine_, 0), QX_STATUS_CAPACITY);
    ASSERT_EQ(trades.calls.size(), 2u);
    EXPECT_TRUE(contains(trades.calls[0].json, "\"price\":101"));
    EXPECT_TRUE(contains(trades.calls[1].json, "\"price\":102"));
    EXPECT_EQ(trades.calls[0].quality_flags, kAdapterDegraded);
    EXPECT_EQ(engine().dropped_events(), 3u);
    EXPECT_EQ(engine().processed_events(), 2u);
    EXPECT_TRUE(contains(read_lines(audit_path()).back(),
                         "{\"drained_events\":5,\"processed_events\":2,\"dropped_events\":3,"
                         "\"max_events_per_poll\":2}"));
    const std::string m = metrics();
    EXPECT_TRUE(contains(m, "\"max_events_per_poll\":2,\"backpressure_dropped_events\":3"));
    // Within the limit the poll is clean again.
    mock.queue_event(RawEvent::trade(make_trade("A", 110)));
    EXPECT_EQ(qx_engine_poll_once(engine_, 0), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), 0u);
    qx_unsubscribe(sub);
}

// An adapter whose polls fail while `failing` is set.
class FlakyAdapter final : public MarketDataAdapter {
  public:
    // `polls` counts real calls to poll(), which shows when the breaker skips the adapter.
    bool failing = true;
    int polls = 0;
    Expected<void, AdapterError> connect() override {
        connected_ = true;
        return {};
    }
    Expected<void, AdapterError> subscribe(const SubscribeReq&) override { return {}; }
    Expected<void, AdapterError> unsubscribe(const SymbolId&) override { return {}; }
    Expected<std::size_t, AdapterError> poll(std::vector<RawEvent>&) override {
        ++polls;
        if (failing) {
            return Unexpected(AdapterError::other("feed down"));
        }
        return std::size_t{0};
    }
    // The adapter reports itself connected once connect() has run.
    MarketDataAdapterHealth health() const override { return {connected_, false, {}, {}}; }
    AdapterOperationalStatus operational_status() const override { return {}; }

  private:
    bool connected_ = false;
};

class Breaker : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QX_RUNTIME_CIRCUIT_BREAKER_FAILURES", "3", 1);
        ::setenv("QX_RUNTIME_CIRCUIT_BREAKER_COOLDOWN_MS", "1000", 1);
        auto adapter = std::make_unique<FlakyAdapter>();
        adapter_ = adapter.get();
        EngineConfig config;
        config.audit_log_path = dir_ + "/audit.log";
        auto built =
            Engine::build_with_adapter(config, AuditLog(config.audit_log_path, {}, 1 << 20, 2),
                                       std::move(adapter), nullptr, [this] { return now_; });
        ::unsetenv("QX_RUNTIME_CIRCUIT_BREAKER_FAILURES");
        ::unsetenv("QX_RUNTIME_CIRCUIT_BREAKER_COOLDOWN_MS");
        ASSERT_TRUE(built);
        handle_ = new qx_engine;
        handle_->engine = std::move(*built);
        ASSERT_EQ(qx_engine_start(handle_), QX_STATUS_OK);
    }
    void TearDown() override { qx_engine_destroy(handle_); }
    qx_test::ScratchDir scratch_;
    std::string dir_ = scratch_.path();
    FlakyAdapter* adapter_ = nullptr;
    qx_engine_t* handle_ = nullptr;
    // The test clock starts at 5 s; the cool-down is stepped across by adding 10^9 ns.
    uint64_t now_ = 5'000'000'000;
};

TEST_F(Breaker, OpensRefusesReopensAndCloses) {
    const CircuitBreakerState& b = handle_->engine->circuit_breaker();
    // Three failed polls in a row open the breaker once and set kAdapterDegraded. The fourth poll
    // is refused without calling the adapter, so polls stays at 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(qx_engine_poll_once(handle_, 0), QX_STATUS_REFUSED);
    }
    EXPECT_EQ(b.opened_count, 1u);
    EXPECT_EQ(handle_->engine->current_flags(), kAdapterDegraded);
    EXPECT_EQ(qx_engine_poll_once(handle_, 0), QX_STATUS_REFUSED);
    EXPECT_EQ(adapter_->polls, 3) << "an open breaker does not poll";
    const std::string status = adapter_status_json(*handle_->engine);
    EXPECT_TRUE(contains(status, "\"healthy\":false"));
    EXPECT_TRUE(contains(status, "\"circuit_breaker_open\":true"));

    // Once 1 s has passed the breaker is half-open: the next poll tries the adapter once (polls
    // becomes 4), fails, and reopens the breaker, so opened_count reaches 2.
    now_ += 1'000'000'000;  // cool-down over: half-open
    EXPECT_EQ(qx_engine_poll_once(handle_, 0), QX_STATUS_REFUSED);
    EXPECT_EQ(b.opened_count, 2u) << "a half-open failure reopens at once";
    EXPECT_EQ(adapter_->polls, 4);

    now_ += 1'000'000'000;
    adapter_->failing = false;
    // After another second, a successful half-open poll closes the breaker, resets the failure
    // count and clears the degraded flag.
    EXPECT_EQ(qx_engine_poll_once(handle_, 0), QX_STATUS_OK);
    EXPECT_FALSE(b.open);
    EXPECT_EQ(b.consecutive_failures, 0u);
    EXPECT_EQ(handle_->engine->current_flags(), 0u);
}

TEST(BreakerDisabled, FailuresNeverOpenIt) {
    auto adapter = std::make_unique<FlakyAdapter>();
    const qx_test::ScratchDir scratch;
    const std::string& dir = scratch.path();
    // With the breaker variables unset and no clock passed in, failures are not counted at all:
    // five failed polls leave the breaker closed with zero consecutive failures.
    auto built = Engine::build_with_adapter(EngineConfig{}, AuditLog(dir + "/a.log", {}, 1000, 1),
                                            std::move(adapter), nullptr);
    ASSERT_TRUE(built);
    Engine& e = **built;
    ASSERT_TRUE(e.start());
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(e.poll_once(0));
    }
    EXPECT_FALSE(e.circuit_breaker().open);
    EXPECT_EQ(e.circuit_breaker().consecutive_failures, 0u);
}

class Health : public EngineFixture {
  protected:
    bool start_engine() const override { return false; }
};

TEST_F(Health, SequenceAndStatusFollowTheFingerprint) {
    // health_seq is 0 before start and becomes 1 at start. It then rises only when the health
    // state changes: skew gives 2 (degraded), a clean event gives 3 (healthy), and a second clean
    // event leaves it at 3.
    EXPECT_TRUE(contains(metrics(), "\"health_seq\":0,"));
    EXPECT_TRUE(contains(metrics(), "\"runtime_health_status\":\"disconnected\""));
    EXPECT_TRUE(contains(metrics(), "\"adapter_healthy_count\":0"));
    EXPECT_TRUE(contains(health_json(engine()), "\"reconnect_state\":\"disconnected\""));
    ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    EXPECT_EQ(engine().health_seq(), 1u);
    EXPECT_TRUE(contains(metrics(), "\"runtime_health_status\":\"healthy\""));
    ASSERT_EQ(trade("X", "A", 100, 1, QX_SIDE_ASK, 0, kClockSkew), QX_STATUS_OK);
    EXPECT_EQ(engine().health_seq(), 2u);
    EXPECT_TRUE(contains(metrics(), "\"runtime_health_status\":\"degraded\""));
    EXPECT_TRUE(
        contains(metrics(), "\"quality_flags\":4,\"quality_flags_detail\":[\"CLOCK_SKEW\"]"));
    ASSERT_EQ(trade("X", "A", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(engine().health_seq(), 3u);
    ASSERT_EQ(trade("X", "A", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(engine().health_seq(), 3u);
    ASSERT_EQ(trade("X", "A", 100, 1, QX_SIDE_ASK, 0, 64), QX_STATUS_OK);
    // A flag bit with no known name still counts in quality_flags but is left out of the detail
    // list.
    EXPECT_TRUE(contains(metrics(), "\"quality_flags\":64,\"quality_flags_detail\":[]"));
}

TEST_F(Health, DocumentsHaveTheirShape) {
    ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    qx_symbol_ref_t a{"X", "A", 3}, b{"X", "B", 3};
    qx_subscription_t* s1 = nullptr;
    qx_subscription_t* s2 = nullptr;
    qx_subscription_t* s3 = nullptr;
    ASSERT_EQ(qx_subscribe(engine_, &a, 1, nullptr, nullptr, &s1), QX_STATUS_OK);
    // Symbol A is subscribed twice with different kinds, yet the adapter status below counts two
    // symbols, not three subscriptions.
    ASSERT_EQ(qx_subscribe(engine_, &b, 1, nullptr, nullptr, &s2), QX_STATUS_OK);
    ASSERT_EQ(qx_subscribe(engine_, &a, 2, nullptr, nullptr, &s3), QX_STATUS_OK);
    ASSERT_EQ(book("X", "A", QX_SIDE_BID, 0, 100, 1), QX_STATUS_OK);
    ASSERT_EQ(trade("X", "A", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    // Only B carries kAdapterDegraded, so B's signal is blocked while A's stays neutral.
    ASSERT_EQ(trade("X", "B", 100, 1, QX_SIDE_ASK, 0, kAdapterDegraded), QX_STATUS_OK);

    const std::string status = returned(
        [&](char** o, uint32_t* l) { return qx_get_active_adapter_status_json(engine_, o, l); });
    EXPECT_EQ(status.rfind("{\"schema_version\":1,\"provider\":\"mock\",", 0), 0u) << status;
    EXPECT_TRUE(contains(status, "\"mode\":\"mock\",\"connection_state\":\"streaming\""));
    EXPECT_TRUE(contains(status,
                         "\"subscription_count\":2,\"subscribed_symbols\":[{\"venue\":\"X\","
                         "\"symbol\":\"A\"},{\"venue\":\"X\",\"symbol\":\"B\"}]"));
    EXPECT_TRUE(contains(status, "\"endpoint_redacted\":null,\"app_name\":null"));
    EXPECT_TRUE(contains(status, "\"active\":true"));

    const std::string m = metrics();
    // Three events over two symbols; only A had a book update, so book_symbols is 1.
    EXPECT_EQ(m.rfind("{\"instance_id\":\"test\",\"started\":true,\"processed_events\":3,"
                      "\"symbols\":2,\"book_symbols\":1,\"analytics_symbols\":2,"
                      "\"signal_symbols\":2,\"persistence\":false,\"persistence_write_failures\":0,"
                      "\"market_data_persistence\":"
                      "{\"schema_version\":1,\"mode\":\"disabled\",",
                      0),
              0u)
        << m;
    EXPECT_TRUE(contains(m, "\"adapters\":[{\"schema_version\":1,"));

    const std::string signals =
        returned([&](char** o, uint32_t* l) { return qx_get_signal_metrics_json(engine_, o, l); });
    // last_quality_flags 32 comes from the last event, B's kAdapterDegraded. One blocked and one
    // neutral signal give one quality-flagged symbol.
    EXPECT_EQ(
        signals,
        R"({"schema_version":1,"signal_symbols":2,"explanation_symbols":2,"neutral":1,"long_bias":0,"short_bias":0,"blocked":1,"directional":0,"quality_flagged":1,"average_confidence_bps":500,"last_quality_flags":32,"latest_explanation_coverage_bps":10000})");
    const std::string health = health_json(engine());
    EXPECT_EQ(health.rfind("{\"health_seq\":", 0), 0u);
    EXPECT_TRUE(contains(health,
                         "\"tracked_symbols\":2,\"processed_events\":3,"
                         "\"adapter_total_count\":1,\"adapter_healthy_count\":1,"
                         "\"runtime_health_status\":\"degraded\""));
    EXPECT_TRUE(contains(health,
                         "\"market_data_persistence\":{\"schema_version\":1,"
                         "\"mode\":\"disabled\",\"enabled\":false,\"degraded\":false,"
                         "\"memory_only\":false,\"failure_action\":\"mark_degraded\","
                         "\"blocks_trading\":false,\"accepted_records\":0,"));
    // With persistence disabled, the sequence and error fields are null rather than zero.
    EXPECT_TRUE(contains(health,
                         "\"last_written_sequence\":null,\"last_durable_sequence\":null,"
                         "\"last_error\":null}}"));
    for (auto* s : {s1, s2, s3}) {
        qx_unsubscribe(s);
    }
}

TEST(SignalMetrics, FreshEngineCountsNothing) {
    const qx_test::ScratchDir scratch;
    const std::string& dir = scratch.path();
    auto built = Engine::build_with_adapter(EngineConfig{}, AuditLog(dir + "/a.log", {}, 1000, 1),
                                            std::make_unique<MockAdapter>(), nullptr);
    ASSERT_TRUE(built);
    // A fresh engine reports zero everywhere, including average_confidence_bps when it has no
    // signals to average.
    EXPECT_EQ(
        signal_metrics_json(**built),
        R"({"schema_version":1,"signal_symbols":0,"explanation_symbols":0,"neutral":0,"long_bias":0,"short_bias":0,"blocked":0,"directional":0,"quality_flagged":0,"average_confidence_bps":0,"last_quality_flags":0,"latest_explanation_coverage_bps":0})");
}

}  // namespace
}  // namespace qx_test
