// Failure texts at the C boundary: qx_status_string, and the thread's last-error text that every
// failing call sets (with the library's own message or a text naming the argument) and every
// successful call clears.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adapters/mock_adapter.h"
#include "engine_fixture.h"
#include "execution_c_records.h"
#include "qx/qx.h"

namespace qx_test {
namespace {

using qx_test::c_order;
using qx_test::c_route;

// Each named status maps to a fixed text. The bare numbers in the last rows must get the fallback
// "unknown status" instead of NULL.
TEST(StatusString, EveryStatusAndUnknownValues) {
    const struct {
        qx_status_t status;
        const char* text;
    } table[] = {
        {QX_STATUS_OK, "ok"},
        {QX_STATUS_INVALID_ARGUMENT, "invalid argument"},
        {QX_STATUS_REFUSED, "refused"},
        {QX_STATUS_IO, "i/o failure"},
        {QX_STATUS_CAPACITY, "capacity exceeded"},
        {QX_STATUS_RISK_REJECTED, "risk rejected"},
        {QX_STATUS_UNDELIVERABLE, "undeliverable"},
        {4, "unknown status"},
        {6, "unknown status"},
        {-1, "unknown status"},
        {256, "unknown status"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.status);
        const char* text = qx_status_string(row.status);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, row.text);
        // A second call returns the very same pointer, so the text is static storage that the
        // caller never frees.
        EXPECT_EQ(qx_status_string(row.status), text) << "a static text";
    }
}

// One expected failure: a label for the trace, the call wrapped in a closure, and the status and
// full last-error text it must produce.
struct FailureCase {
    const char* what;
    std::function<qx_status_t()> call;
    qx_status_t status;
    std::string text;
};

// A not-started engine (ingest and poll are refused) in a scratch directory.
class LastError : public EngineFixture {
  protected:
    // The fixture engine is created but not started, so the ingest and poll cases are refused with
    // "engine not started".
    bool start_engine() const override { return false; }

    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when the path is returned.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each call fails with its status and text; the next successful call clears the text.
    void expect_failures(const std::vector<FailureCase>& cases) {
        // After each failure a successful qx_engine_stop on the not-started engine must return OK
        // and clear the text. Every case therefore shows both that the failure set the text and
        // that the next success cleared it.
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.call(), c.status);
            const char* text = qx_last_error_message();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text), c.text);
            ASSERT_EQ(qx_engine_stop(engine_), QX_STATUS_OK);
            EXPECT_STREQ(qx_last_error_message(), "");
        }
    }
};

TEST_F(LastError, RuntimeEngineFailuresCarryTheirTexts) {
    const std::string missing = dir_ + "/missing.json";
    const std::string bad_format = write("engine.yaml", "x");
    // blocker is a regular file, so an audit log path below it cannot have its directory created.
    // The test expects create to fail with REFUSED and the OS "Not a directory" text.
    const std::string blocker = write("blocker", "");
    const std::string blocked =
        write("blocked.json", "{\"audit_log_path\":\"" + blocker + "/audit/a.log\"}");
    qx_engine_t* out = nullptr;
    const qx_engine_config_t none{};
    const auto create_from = [&](const std::string& path) {
        qx_engine_config_t c{};
        c.config_path = path.c_str();
        return qx_engine_create(&c, &out);
    };
    // bad_side sets the aggressor to 2, outside 0 or 1. bad_symbol nulls the symbol text. Each
    // copy has only that one field changed from the valid trade.
    const qx_trade_t trade{{"X", "A", 0}, 100, 1, QX_SIDE_BID, 1, 10, 11};
    qx_trade_t bad_side = trade;
    bad_side.aggressor = 2;
    qx_trade_t bad_symbol = trade;
    bad_symbol.symbol.symbol = nullptr;
    const qx_book_update_t book{{"X", "A", 0}, QX_SIDE_BID, 0, 100, 1, 3, 1, 10, 11};
    const qx_symbol_ref_t ref{"X", "A", 0};
    // buf is one byte and len is reset to 0, so the query reports a buffer too small for the mid
    // price.
    char buf[1];
    uint32_t len = 0;
    // The bad-aggressor and bad-symbol cases also run on the not-started engine and still get
    // INVALID_ARGUMENT. Argument checks come before the started check, which only the valid trade
    // reaches.
    expect_failures({
        {"create, NULL record", [&] { return qx_engine_create(nullptr, &out); },
         QX_STATUS_INVALID_ARGUMENT, "config is NULL"},
        {"create, NULL out", [&] { return qx_engine_create(&none, nullptr); },
         QX_STATUS_INVALID_ARGUMENT, "out_engine is NULL"},
        {"create, missing file", [&] { return create_from(missing); }, QX_STATUS_INVALID_ARGUMENT,
         "io error: cannot read configuration file " + missing +
             ": No such file or directory (os error 2)"},
        {"create, unknown format", [&] { return create_from(bad_format); },
         QX_STATUS_INVALID_ARGUMENT, "config error: unsupported config format; use .json or .toml"},
        {"create, audit directory below a file", [&] { return create_from(blocked); },
         QX_STATUS_REFUSED, "io error: Not a directory (os error 20)"},
        {"ingest, NULL engine", [&] { return qx_ingest_trade(nullptr, &trade, 0); },
         QX_STATUS_INVALID_ARGUMENT, "engine is NULL"},
        {"ingest, NULL trade", [&] { return qx_ingest_trade(engine_, nullptr, 0); },
         QX_STATUS_INVALID_ARGUMENT, "trade is NULL"},
        {"ingest, bad aggressor", [&] { return qx_ingest_trade(engine_, &bad_side, 0); },
         QX_STATUS_INVALID_ARGUMENT, "trade.aggressor must be 0 or 1"},
        {"ingest, NULL symbol text", [&] { return qx_ingest_trade(engine_, &bad_symbol, 0); },
         QX_STATUS_INVALID_ARGUMENT,
         "trade.symbol.venue or trade.symbol.symbol is NULL or not valid UTF-8"},
        {"ingest, not started", [&] { return qx_ingest_trade(engine_, &trade, 0); },
         QX_STATUS_REFUSED, "engine not started"},
        {"book, bad action", [&] { return qx_ingest_book(engine_, &book, 0); },
         QX_STATUS_INVALID_ARGUMENT, "update.action must be 0 or 1"},
        {"poll, not started", [&] { return qx_engine_poll_once(engine_, 0); }, QX_STATUS_REFUSED,
         "engine not started"},
        {"tick bars", [&] { return qx_engine_set_tickbar_interval(engine_, 5); }, QX_STATUS_REFUSED,
         "tick-bar intervals are not supported by the runtime engine"},
        {"query, NULL len", [&] { return qx_get_mid_price(engine_, &ref, buf, nullptr); },
         QX_STATUS_INVALID_ARGUMENT, "len is NULL"},
        {"query, buffer too small",
         [&] {
             len = 0;
             return qx_get_mid_price(engine_, &ref, buf, &len);
         },
         QX_STATUS_INVALID_ARGUMENT, "buf is too small: *len now holds the size needed"},
        {"flush without persistence", [&] { return qx_flush_market_data_wal(engine_); },
         QX_STATUS_REFUSED, "market-data persistence is not configured"},
        {"persistence, bad failure action",
         [&] {
             // failure_action 5 is one past the allowed range of 0 to 4 named in the expected
             // text.
             qx_market_data_wal_config_t c{};
             c.root_dir = dir_.c_str();
             c.failure_action = 5;
             return qx_configure_market_data_wal(engine_, &c);
         },
         QX_STATUS_INVALID_ARGUMENT, "config.failure_action must be 0 to 4"},
        {"signal config, NULL parameter name",
         [&] {
             // kind is set but name stays NULL, so the parameter at index 0 is rejected by name.
             qx_signal_config_parameter_t p{};
             p.kind = QX_SIGNAL_PARAMETER_INTEGER;
             char* json = nullptr;
             uint32_t n = 0;
             return qx_validate_signal_config_json("delta_momentum", &p, 1, &json, &n);
         },
         QX_STATUS_INVALID_ARGUMENT, "parameters[0].name is NULL or not valid UTF-8"},
    });
}

// A configuration file that cannot be read is named in the text, as the host gave its path,
// before the reason; without the name a host cannot tell which of its files is meant.
TEST_F(LastError, ConfigurationFileReadFailuresNameTheFile) {
    const std::string missing = dir_ + "/missing.toml";
    // The relative path appears in the text exactly as given, not resolved against the working
    // directory.
    const std::string relative = "no-such-qx-config-dir/engine.json";
    const std::string directory = dir_ + "/engine.d.toml";
    std::filesystem::create_directory(directory);
    // The value holds a byte that does not form valid UTF-8, so reading fails on text decoding,
    // not on the OS.
    const std::string not_utf8 = write("latin1.toml", "instance_id = \"caf\xe9\"\n");
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {missing, "io error: cannot read configuration file " + missing +
                      ": No such file or directory (os error 2)"},
        {relative, "io error: cannot read configuration file " + relative +
                       ": No such file or directory (os error 2)"},
        {directory, "io error: cannot read configuration file " + directory +
                        ": Is a directory (os error 21)"},
        {not_utf8,
         "io error: cannot read configuration file " + not_utf8 + ": not valid UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        qx_engine_config_t record{};
        record.config_path = c.path.c_str();
        qx_engine_t* out = nullptr;
        EXPECT_EQ(qx_engine_create(&record, &out), QX_STATUS_INVALID_ARGUMENT);
        // A failed create leaves out_engine NULL, so the host has nothing to destroy.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(std::string(qx_last_error_message()), c.text);
    }
}

TEST_F(LastError, ExecutionFailuresCarryTheirTexts) {
    qx_test::Engine started({c_route()});
    qx_test::Engine stopped({c_route()}, /*start=*/false);
    qx_route_config_t killed = c_route("k");
    killed.kill_switch = 1;
    qx_test::Engine with_kill({c_route(), killed});
    qx_route_config_t bad_routes[2] = {c_route("r1"), c_route("r2")};
    // Only the second route is bad, and the text names it by index as routes[1].
    bad_routes[1].venue = "VENUE-LONGER-THAN-16";
    qx_execution_event_t events[4];
    uint32_t n = 4;
    const auto submit = [&](qx_execution_engine_t* e, qx_order_request_t order) {
        // n is reset to the capacity of events, 4, before every submit, so a value left from an
        // earlier call is not passed in.
        n = 4;
        return qx_execution_submit_order(e, &order, events, &n);
    };
    qx_order_request_t bad_side = c_order("o-1");
    bad_side.side = 9;
    qx_order_request_t long_account = c_order("o-1");
    long_account.account = "an-account-name-of-more-than-32-bytes";
    qx_twap_parent_order_t parent = c_parent();  // a schedule that ends before it starts
    parent.start_ns = 2000;
    parent.end_ns = 1000;
    const std::string missing_root = dir_ + "/no-log";
    const std::string missing_file = dir_ + "/no-file.qxwal";
    qx_segmented_wal_integrity_report_t segmented{};
    qx_wal_integrity_report_t single{};
    expect_failures({
        {"create, NULL routes",
         [&] { return qx_execution_engine_create_multi(nullptr, 1, nullptr); },
         QX_STATUS_INVALID_ARGUMENT, "routes is NULL"},
        {"create, second route invalid",
         [&] {
             qx_execution_engine_t* out = nullptr;
             return qx_execution_engine_create_multi(bad_routes, 2, &out);
         },
         QX_STATUS_INVALID_ARGUMENT,
         "routes[1].venue is NULL, blank, not valid UTF-8, not ASCII or longer than 16 bytes"},
        {"submit, side out of range", [&] { return submit(started.h, bad_side); },
         QX_STATUS_INVALID_ARGUMENT, "request.side is out of range"},
        {"submit, account too long", [&] { return submit(started.h, long_account); },
         QX_STATUS_INVALID_ARGUMENT,
         "request.account is NULL, blank, not valid UTF-8, not ASCII or longer than 32 bytes"},
        {"submit, NULL event count",
         [&] {
             const qx_order_request_t order = c_order("o-1");
             return qx_execution_submit_order(started.h, &order, events, nullptr);
         },
         QX_STATUS_INVALID_ARGUMENT, "event_count is NULL"},
        {"submit, not started", [&] { return submit(stopped.h, c_order("o-1")); },
         QX_STATUS_REFUSED, "execution adapter disconnected"},
        {"submit, unknown route", [&] { return submit(started.h, c_order("o-2", "nowhere")); },
         QX_STATUS_REFUSED, "execution route not found"},
        {"submit, kill switch", [&] { return submit(with_kill.h, c_order("o-3", "k")); },
         QX_STATUS_RISK_REJECTED, "risk rejected order: KillSwitch"},
        {"order state, unknown order",
         [&] {
             qx_order_state_t state{};
             return qx_execution_get_order_state(started.h, "nope", &state);
         },
         QX_STATUS_REFUSED, "unknown order: nope"},
        {"journal sync without journal",
         [&] { return qx_execution_engine_sync_journal(started.h); }, QX_STATUS_REFUSED,
         "the execution engine has no journal directory"},
        {"TWAP, schedule ends before it starts",
         [&] {
             qx_twap_algo_t* algo = nullptr;
             return qx_execution_twap_algo_create(&parent, &algo);
         },
         QX_STATUS_INVALID_ARGUMENT,
         "TWAP schedule is invalid: start_ns must be before end_ns and the slice interval above 0"},
        {"TWAP, commit with NULL algo",
         [&] { return qx_execution_twap_algo_commit_pending(nullptr); }, QX_STATUS_INVALID_ARGUMENT,
         "algo is NULL"},
        {"segmented log, missing root",
         [&] {
             // The missing segmented root gives IO here, but the same message from recovery below
             // comes with UNDELIVERABLE. The status depends on the call, not on the text.
             return qx_execution_segmented_wal_integrity_report(missing_root.c_str(), &segmented);
         },
         QX_STATUS_IO,
         "execution journal error: segmented WAL root does not exist: " + missing_root},
        {"single log file, missing",
         [&] { return qx_execution_wal_integrity_report(missing_file.c_str(), &single); },
         QX_STATUS_IO, "cannot read " + missing_file + ": No such file or directory (os error 2)"},
        {"recovery, missing log root",
         [&] {
             const qx_recovery_request_t request{missing_root.c_str(), nullptr, 0};
             char* json = nullptr;
             uint32_t len = 0;
             return qx_execution_recovery_report_json(&request, &json, &len);
         },
         QX_STATUS_UNDELIVERABLE,
         "execution journal error: segmented WAL root does not exist: " + missing_root},
        {"recovery, checkpoint required without a root",
         [&] {
             // Requiring a checkpoint with a blank root is rejected as an argument error before
             // the missing log root is looked at.
             const qx_recovery_request_t request{missing_root.c_str(), "  ", 1};
             char* json = nullptr;
             uint32_t len = 0;
             return qx_execution_recovery_report_json(&request, &json, &len);
         },
         QX_STATUS_INVALID_ARGUMENT,
         "request.checkpoint_root is NULL, blank or not valid UTF-8 but request.require_checkpoint "
         "is 1"},
    });
}

TEST_F(LastError, TwapRefusalsAndADamagedLog) {
    const qx_twap_parent_order_t parent = c_parent();
    qx_twap_algo_t* algo = nullptr;
    ASSERT_EQ(qx_execution_twap_algo_create(&parent, &algo), QX_STATUS_OK);
    qx_twap_child_plan_t plan{};
    const std::string log_root = dir_ + "/log";
    std::filesystem::create_directories(log_root);
    // Non-record bytes under a segment-style file name make the recovery integrity check fail
    // rather than find no log.
    write("log/wal-00000000000000000001.qxwal", "not a record at all");
    expect_failures({
        {"commit, nothing pending", [&] { return qx_execution_twap_algo_commit_pending(algo); },
         QX_STATUS_REFUSED, "no TWAP plan is pending"},
        {"plan, another plan pending",
         [&] {
             // The first plan succeeds and stays pending. The second, with different ids, is
             // refused until the first is committed or discarded.
             EXPECT_EQ(qx_execution_twap_algo_plan(algo, 1000, "s-1", "c-1", 1, &plan),
                       QX_STATUS_OK);
             return qx_execution_twap_algo_plan(algo, 1000, "s-2", "c-2", 1, &plan);
         },
         QX_STATUS_REFUSED, "a different TWAP plan is pending: commit or discard it first"},
        {"plan, blank slice id",
         [&] { return qx_execution_twap_algo_plan(algo, 1000, " ", "c-1", 1, &plan); },
         QX_STATUS_INVALID_ARGUMENT,
         "slice_id is NULL, blank, not valid UTF-8, not ASCII or longer than 40 bytes"},
        {"recovery, damaged log",
         [&] {
             const qx_recovery_request_t request{log_root.c_str(), nullptr, 0};
             char* json = nullptr;
             uint32_t len = 0;
             return qx_execution_recovery_report_json(&request, &json, &len);
         },
         QX_STATUS_UNDELIVERABLE,
         "execution journal error: segmented WAL integrity validation failed"},
    });
    // The algo is destroyed only after every case, because the cases above share it.
    qx_execution_twap_algo_destroy(algo);
}

TEST_F(LastError, WorkerThreadEngineFailures) {
    qx_route_config_t route = c_route();
    qx_concurrent_execution_engine_t* engine = nullptr;
    ASSERT_EQ(qx_execution_concurrent_engine_create_multi(&route, 1, nullptr, &engine),
              QX_STATUS_OK);
    qx_execution_command_report_t report{};
    uint32_t n = 0;
    qx_order_request_t bad = c_order("o-1");
    // 77 is outside the time-in-force values, and submit rejects it before anything reaches the
    // worker.
    bad.time_in_force = 77;
    expect_failures({
        {"no report waiting",
         [&] { return qx_execution_concurrent_try_recv_report(engine, &report, nullptr, &n); },
         QX_STATUS_CAPACITY, "no report is waiting"},
        {"invalid order",
         [&] { return qx_execution_concurrent_submit_order(engine, &bad, nullptr); },
         QX_STATUS_INVALID_ARGUMENT, "request.time_in_force is out of range"},
    });
    qx_execution_concurrent_engine_destroy(engine);
}

// A quoted number for audit_max_bytes fails the strict parse. The legacy fallback still loads the
// file, so create succeeds but leaves a warning as the text.
TEST_F(LastError, LegacyConfigurationWarningSurvivesTheSuccessfulCreate) {
    const std::string path = write("legacy.toml", "audit_log_path = \"" + dir_ +
                                                      "/legacy/audit.log\"\n"
                                                      "audit_max_bytes = \"4096\"\n");
    qx_engine_config_t config{};
    config.config_path = path.c_str();
    qx_engine_t* legacy = nullptr;
    ASSERT_EQ(qx_engine_create(&config, &legacy), QX_STATUS_OK);
    const std::string warning = qx_last_error_message();
    EXPECT_EQ(warning,
              "loaded config via legacy toml fallback after strict parse failed: audit_max_bytes: "
              "expected an integer, found a string (line 2, column 19); prefer typed top-level "
              "runtime keys with nested adapter and adapter.credentials sections");
    // The same text the engine's first audit line records.
    EXPECT_NE(read_lines(dir_ + "/legacy/audit.log").front().find("legacy"), std::string::npos);
    // The warning lasts only until the next successful call, which clears it like any other text.
    ASSERT_EQ(qx_engine_start(legacy), QX_STATUS_OK);
    EXPECT_STREQ(qx_last_error_message(), "");
    qx_engine_destroy(legacy);

    // A create without the fallback leaves no text.
    EXPECT_EQ(qx_engine_start(nullptr), QX_STATUS_INVALID_ARGUMENT);
    config.config_path = config_path_.c_str();
    qx_engine_t* plain = nullptr;
    ASSERT_EQ(qx_engine_create(&config, &plain), QX_STATUS_OK);
    EXPECT_STREQ(qx_last_error_message(), "");
    qx_engine_destroy(plain);
}

// Calls made by a callback set the text while it runs; the delivering call decides it when it
// returns.
class LastErrorInCallbacks : public EngineFixture {
  protected:
    struct Seen {
        qx_engine_t* engine = nullptr;
        std::string text_inside;
    };
    // With both buf and len NULL the expected text is "buf is NULL", so buf is checked first. The
    // text is recorded while the callback is still running.
    static void failing_call(const qx_callback_event_t*, void* user) {
        auto* seen = static_cast<Seen*>(user);
        const qx_symbol_ref_t ref{"X", "A", 0};
        EXPECT_EQ(qx_get_mid_price(seen->engine, &ref, nullptr, nullptr),
                  QX_STATUS_INVALID_ARGUMENT);
        seen->text_inside = qx_last_error_message();
    }
};

TEST_F(LastErrorInCallbacks, TheDeliveringCallDecidesTheTextWhenItReturns) {
    Seen seen{engine_, {}};
    const qx_symbol_ref_t ref{"X", "A", 0};
    qx_subscription_t* sub = nullptr;
    ASSERT_EQ(qx_subscribe(engine_, &ref, QX_CALLBACK_TRADE, failing_call, &seen, &sub),
              QX_STATUS_OK);
    // The callback runs during this ingest and sees its own failure, but the ingest then succeeds
    // and clears the text on return.
    ASSERT_EQ(trade("X", "A", 100, 1, QX_SIDE_BID), QX_STATUS_OK);
    EXPECT_EQ(seen.text_inside, "buf is NULL");
    EXPECT_STREQ(qx_last_error_message(), "") << "the ingest succeeded";

    // A delivery that ends in a failure of its own reports that failure.
    ::setenv("QX_RUNTIME_MAX_EVENTS_PER_POLL", "1", 1);
    qx_engine_t* polled = nullptr;
    qx_engine_config_t config{};
    config.config_path = config_path_.c_str();
    MockAdapter* mock = nullptr;
    polled = engine_on_mock(config, &mock);
    ::unsetenv("QX_RUNTIME_MAX_EVENTS_PER_POLL");
    ASSERT_NE(polled, nullptr);
    ASSERT_EQ(qx_engine_start(polled), QX_STATUS_OK);
    Seen seen_poll{polled, {}};
    qx_subscription_t* poll_sub = nullptr;
    ASSERT_EQ(qx_subscribe(polled, &ref, QX_CALLBACK_TRADE, failing_call, &seen_poll, &poll_sub),
              QX_STATUS_OK);
    TradePrint t;
    t.symbol = {"X", "A"};
    t.price = 100;
    t.size = 1;
    mock->queue_event(RawEvent::trade(t));
    mock->queue_event(RawEvent::trade(t));
    // Two queued trades against a limit of 1 give one processed event and one dropped. The poll
    // returns CAPACITY, and its backpressure text replaces the text the callback left.
    EXPECT_EQ(qx_engine_poll_once(polled, 0), QX_STATUS_CAPACITY);
    EXPECT_EQ(seen_poll.text_inside, "buf is NULL");
    EXPECT_STREQ(qx_last_error_message(),
                 "adapter error: backpressure: drained_events=2 processed_events=1 "
                 "dropped_events=1 max_events_per_poll=1");
    // Both subscriptions are released before their engine is destroyed.
    qx_unsubscribe(poll_sub);
    qx_unsubscribe(sub);
    qx_engine_destroy(polled);
}

}  // namespace
}  // namespace qx_test
