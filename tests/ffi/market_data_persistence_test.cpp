// Market-data write-ahead-log persistence through the C interface: configuration rules,
// failure actions, the health document, one writer per root and reading the recorded log back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "engine_fixture.h"
#include "persist/wal_reader.h"
#include "persist/wal_test_support.h"
#include "runtime/engine/persistence_document.h"

namespace qx_test {
namespace {

// Plain substring test: the health and metrics documents are checked by fragments, so a test pins
// only the fields it cares about and tolerates the rest of the document.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Fixture over the shared engine: dir_ is the per-test directory and engine_ the C handle. The log
// lives under dir_/wal, so separate tests never share segments.
class Persistence : public EngineFixture {
  protected:
    std::string wal_root() const { return dir_ + "/wal"; }
    // Zero-initialised config with only root_dir set, so every other field takes the library
    // default; the defaults test below shows these as bounded_async, mark_degraded, queue_capacity
    // 4096 and queued_payload_capacity 67108864.
    qx_market_data_wal_config_t config() const {
        qx_market_data_wal_config_t c{};
        // root_dir is a raw pointer into root_, so the string is kept in a member to outlive this
        // call; a local would leave c.root_dir pointing at freed memory.
        root_ = wal_root();
        c.root_dir = root_.c_str();
        return c;
    }
    // Reads the health document through the output-buffer export; returned() supplies the char**
    // and length slots and turns the result into a string.
    std::string health() {
        return returned([&](char** o, uint32_t* l) {
            return qx_get_market_data_persistence_health_json(engine_, o, l);
        });
    }
    mutable std::string root_;
};

// With no log configured, the health document equals the disabled document and is stable across
// calls. Flush is refused, shutdown is a successful no-op, and a null engine is an invalid
// argument for both.
TEST_F(Persistence, WithoutPersistence) {
    EXPECT_EQ(health(), disabled_market_data_persistence_json());
    EXPECT_EQ(health(), health());
    EXPECT_EQ(qx_flush_market_data_wal(engine_), QX_STATUS_REFUSED);
    EXPECT_EQ(qx_shutdown_market_data_wal(engine_), QX_STATUS_OK);
    EXPECT_EQ(qx_flush_market_data_wal(nullptr), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_shutdown_market_data_wal(nullptr), QX_STATUS_INVALID_ARGUMENT);
}

TEST_F(Persistence, ConfigurationChecksAndDefaults) {
    qx_market_data_wal_config_t c = config();
    c.sync_mode = QX_WAL_SYNC_EVERY_N_RECORDS;  // without sync_every_records
    EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_INVALID_ARGUMENT);
    // A sync_mode outside the accepted constants is refused even when nothing else is wrong.
    c.sync_mode = 4;
    EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_INVALID_ARGUMENT);
    c = config();
    c.failure_action = 5;
    EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_INVALID_ARGUMENT);
    c = config();
    // A root made only of spaces is treated like no root at all.
    c.root_dir = "   ";
    EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_INVALID_ARGUMENT);
    // Both the first value above the maximum and UINT32_MAX are refused, so the limit check cannot
    // wrap around.
    for (const uint32_t capacity : {QX_MARKET_DATA_WAL_MAX_QUEUE_CAPACITY + 1, UINT32_MAX}) {
        c = config();
        c.queue_capacity = capacity;
        EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_INVALID_ARGUMENT);
    }
    EXPECT_EQ(qx_configure_market_data_wal(engine_, nullptr), QX_STATUS_INVALID_ARGUMENT);
    // None of the refused calls above attached a persistence object, so a refusal leaves the
    // engine untouched.
    EXPECT_EQ(engine().market_data_persistence(), nullptr);

    c = config();
    ASSERT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_OK);
    const std::string h = health();
    // rfind with position 0 only matches at the start, so this asserts the document begins with
    // exactly these fields in this order.
    EXPECT_EQ(h.rfind("{\"schema_version\":1,\"mode\":\"bounded_async\",\"enabled\":true,"
                      "\"degraded\":false,\"memory_only\":false,\"failure_action\":"
                      "\"mark_degraded\",\"blocks_trading\":false,",
                      0),
              0u)
        << h;
    EXPECT_TRUE(contains(h, "\"queue_capacity\":4096,"));
    EXPECT_TRUE(contains(h, "\"queued_payload_capacity\":67108864,"));
    // The metrics document embeds the same persistence document under market_data_persistence.
    EXPECT_TRUE(contains(metrics(),
                         "\"market_data_persistence\":{\"schema_version\":1,"
                         "\"mode\":\"bounded_async\""));

    const RuntimeMarketDataPersistence* first = engine().market_data_persistence();
    // A second configure while a log is open is refused, and the existing writer object is kept
    // rather than replaced.
    EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_REFUSED);
    EXPECT_EQ(engine().market_data_persistence(), first);
    // Shutdown detaches the writer, after which the same root can be configured again.
    EXPECT_EQ(qx_shutdown_market_data_wal(engine_), QX_STATUS_OK);
    EXPECT_EQ(engine().market_data_persistence(), nullptr);
    EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_OK) << "reopens the log";
}

TEST_F(Persistence, RecordedEventsReadBack) {
    qx_market_data_wal_config_t c = config();
    // With SYNC_NEVER nothing syncs per record; the explicit flush below is what makes both
    // records readable.
    c.sync_mode = QX_WAL_SYNC_NEVER;
    ASSERT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_OK);
    ASSERT_EQ(book("X", "Y", QX_SIDE_BID, 3, 99, 7, QX_BOOK_UPSERT, 1, kClockSkew, 100),
              QX_STATUS_OK);
    ASSERT_EQ(trade("X", "Y", 100, 5, QX_SIDE_ASK, 2, 0, 200), QX_STATUS_OK);
    ASSERT_EQ(qx_flush_market_data_wal(engine_), QX_STATUS_OK);
    // After the flush, every accepted record has been written: 2 accepted and 2 written.
    EXPECT_TRUE(contains(health(), "\"accepted_records\":2,\"written_records\":2,"));
    // The log is closed before reading it back, so the reader sees finished segments.
    ASSERT_EQ(qx_shutdown_market_data_wal(engine_), QX_STATUS_OK);

    std::vector<persist::NormalizedMarketDataRecord> records;
    // read_normalized hands each record to the callback in log order; the sequence argument is
    // ignored here.
    auto read = persist::wal::read_normalized(
        wal_root(), [&](std::uint64_t, persist::NormalizedMarketDataRecord&& r) {
            records.push_back(std::move(r));
        });
    ASSERT_TRUE(read);
    ASSERT_EQ(records.size(), 2u);
    // Records come back in ingest order: the book update first, then the trade, with the quality
    // flags carried through.
    const BookUpdate u = records[0].to_book_update();
    EXPECT_EQ(records[0].quality_flags, kClockSkew);
    EXPECT_EQ(u.symbol, (SymbolId{"X", "Y"}));
    EXPECT_EQ(u.level, 3);
    EXPECT_EQ(u.price, 99);
    const TradePrint t = records[1].to_trade_print();
    EXPECT_EQ(t.price, 100);
    EXPECT_EQ(t.aggressor, Side::Ask);
    EXPECT_EQ(t.ts_exchange_ns, 200u);
}

// Cutting bytes off the newest segment leaves a partial record, and reopening then fails instead
// of silently continuing.
TEST_F(Persistence, TornLastSegmentRefusesToOpen) {
    qx_market_data_wal_config_t c = config();
    ASSERT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_OK);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(trade("X", "Y", 100 + i, 1, QX_SIDE_ASK), QX_STATUS_OK);
    }
    ASSERT_EQ(qx_shutdown_market_data_wal(engine_), QX_STATUS_OK);
    std::filesystem::path last;
    // Segments are compared by full path, so the greatest .qxmw path is the one cut below.
    for (const auto& e : std::filesystem::directory_iterator(wal_root())) {
        if (e.path().extension() == ".qxmw" && e.path() > last) {
            last = e.path();
        }
    }
    ASSERT_FALSE(last.empty());
    // Removing 3 bytes tears the tail record; the file still exists, so only its content is
    // damaged.
    std::filesystem::resize_file(last, std::filesystem::file_size(last) - 3);
    // The open fails with QX_STATUS_IO and leaves no writer attached.
    EXPECT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_IO);
    EXPECT_EQ(engine().market_data_persistence(), nullptr);
}

// Two engines from one config file contend for one root; only one may hold it at a time.
TEST_F(Persistence, OneWriterPerRoot) {
    qx_market_data_wal_config_t c = config();
    ASSERT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_OK);
    qx_engine_config_t second_config{};
    second_config.config_path = config_path_.c_str();
    qx_engine_t* second = nullptr;
    ASSERT_EQ(qx_engine_create(&second_config, &second), QX_STATUS_OK);
    ASSERT_EQ(qx_engine_start(second), QX_STATUS_OK);

    // While engine_ holds the root, the second engine's configure fails with IO and attaches
    // nothing.
    EXPECT_EQ(qx_configure_market_data_wal(second, &c), QX_STATUS_IO) << "the root is held";
    EXPECT_EQ(second->engine->market_data_persistence(), nullptr);
    const qx_trade_t t{{"X", "Y", 0}, 100, 1, QX_SIDE_BID, 0, 1000, 1001};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(trade("X", "Y", 100 + i, 1, QX_SIDE_ASK), QX_STATUS_OK);
        // The second engine still ingests without a log, so its three trades here are processed
        // but never recorded.
        ASSERT_EQ(qx_ingest_trade(second, &t, 0), QX_STATUS_OK);
    }
    ASSERT_EQ(qx_flush_market_data_wal(engine_), QX_STATUS_OK);

    // Once the holder lets go, the other engine continues the same, still clean log.
    ASSERT_EQ(qx_shutdown_market_data_wal(engine_), QX_STATUS_OK);
    // After engine_ shuts down, the root is free and the second engine continues the same log.
    ASSERT_EQ(qx_configure_market_data_wal(second, &c), QX_STATUS_OK);
    ASSERT_EQ(qx_ingest_trade(second, &t, 0), QX_STATUS_OK);
    qx_engine_destroy(second);
    std::vector<int64_t> prices;
    auto read = persist::wal::read_normalized(
        wal_root(),
        [&](std::uint64_t, persist::NormalizedMarketDataRecord&& r) { prices.push_back(r.price); });
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->report.clean);
    // engine_'s three prices, then one trade from the second engine after it took over; its three
    // earlier trades are absent. The report stays clean across the handover.
    EXPECT_EQ(prices, (std::vector<int64_t>{100, 101, 102, 100}));
}

TEST_F(Persistence, LastErrorNamesWhatStoppedTheWriter) {
    // Every sync of a segment file fails with EIO, so the writer stops at its first sync.
    qx_test::SyncRecorder syncs(dir_);
    syncs.fail_files_containing(".qxmw", EIO);
    qx_market_data_wal_config_t c = config();
    c.sync_mode = QX_WAL_SYNC_NEVER;
    ASSERT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_OK);
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    // Even under SYNC_NEVER the flush syncs the segment, so the injected EIO surfaces as
    // QX_STATUS_IO.
    EXPECT_EQ(qx_flush_market_data_wal(engine_), QX_STATUS_IO);
    // The writer is gone: this event is refused as stopped, which is not the cause.
    ASSERT_EQ(trade("X", "Y", 101, 1, QX_SIDE_ASK), QX_STATUS_OK);
    const std::string h = health();
    // rejected_records counts the event refused by the stopped writer, but last_error keeps the OS
    // text of the sync that stopped it.
    EXPECT_TRUE(contains(h, "\"rejected_records\":1,")) << h;
    EXPECT_TRUE(contains(h, "\"last_error\":\"Input/output error (os error 5)\"}")) << h;
}

// Each QX_WAL_SYNC_* constant selects its own policy, seen in the syncs of the segment file
// after five records and a flush (which syncs once more). The segment never fills, so the sync
// at a seal, which every mode makes, plays no part: on seal and never sync alike here.
TEST_F(Persistence, SyncModesSyncTheSegmentAsNamed) {
    // One row per mode: the expected number of segment-file syncs after five records and one
    // flush.
    struct Case {
        const char* what;
        uint32_t mode;
        uint64_t every;
        std::size_t segment_syncs;
    };
    // Worked counts, with the flush always adding one. Every record: 5 + 1 = 6. Every 2: after
    // records 2 and 4, plus the flush = 3. Every 5: after record 5, plus the flush = 2. On seal
    // and never: the flush only = 1.
    const Case cases[] = {
        {"on seal", QX_WAL_SYNC_ON_SEAL, 0, 1},
        {"never", QX_WAL_SYNC_NEVER, 0, 1},
        {"every record", QX_WAL_SYNC_EVERY_RECORD, 0, 6},
        {"every 2 records", QX_WAL_SYNC_EVERY_N_RECORDS, 2, 3},
        {"every 5 records", QX_WAL_SYNC_EVERY_N_RECORDS, 5, 2},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round gets its own root, so it starts from a fresh segment and no earlier syncs
        // leak in.
        const std::string root = dir_ + "/wal-" + std::to_string(round++);
        // The recorder is created per round, so its sync list starts empty for each mode.
        qx_test::SyncRecorder syncs(dir_);
        qx_market_data_wal_config_t config{};
        config.root_dir = root.c_str();
        config.sync_mode = c.mode;
        config.sync_every_records = c.every;
        ASSERT_EQ(qx_configure_market_data_wal(engine_, &config), QX_STATUS_OK);
        for (int64_t price = 100; price < 105; ++price) {
            ASSERT_EQ(trade("X", "Y", price, 1, QX_SIDE_ASK), QX_STATUS_OK);
        }
        ASSERT_EQ(qx_flush_market_data_wal(engine_), QX_STATUS_OK);
        std::size_t segment_syncs = 0;
        for (const qx_test::SyncRecorder::Sync& s : syncs.syncs()) {
            // The size check excludes a bare ".qxmw" name; only real segment files count.
            const bool segment = s.name.size() > 5 && s.name.ends_with(".qxmw");
            // Directory syncs are excluded; only file syncs of segments are compared.
            segment_syncs += !s.is_dir && segment ? 1 : 0;
        }
        EXPECT_EQ(segment_syncs, c.segment_syncs);
        // Shutdown releases the engine's writer so the next round can configure a new root.
        ASSERT_EQ(qx_shutdown_market_data_wal(engine_), QX_STATUS_OK);
    }
}

// A record larger than max_payload_bytes is refused deterministically; each action handles it.
class FailureActions : public Persistence {
  protected:
    void configure(uint32_t action) {
        qx_market_data_wal_config_t c = config();
        c.max_payload_bytes = 48;  // a record takes 36 bytes plus venue and symbol
        c.failure_action = action;
        ASSERT_EQ(qx_configure_market_data_wal(engine_, &c), QX_STATUS_OK);
    }
    // With venue "X" this symbol of 33 characters makes 36 + 1 + 33 = 70 bytes, over the limit of
    // 48, while "X"/"Y" needs only 38.
    static constexpr const char* kLong = "A-SYMBOL-TOO-LONG-FOR-THE-PAYLOAD";
};

TEST_F(FailureActions, MarkDegradedKeepsProcessing) {
    configure(QX_WAL_FAILURE_MARK_DEGRADED);
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    const uint64_t seq = engine().health_seq();
    ASSERT_EQ(trade("X", kLong, 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    // The refusal changes the persistence values in the health, which moves the health sequence.
    EXPECT_GT(engine().health_seq(), seq) << "the persistence values are in the fingerprint";
    const std::string h = health();
    EXPECT_TRUE(contains(h,
                         "\"enabled\":true,\"degraded\":true,\"memory_only\":false,"
                         "\"failure_action\":\"mark_degraded\",\"blocks_trading\":false"));
    EXPECT_TRUE(contains(h, "\"rejected_records\":1,"));
    EXPECT_FALSE(contains(h, "\"last_error\":null"));
    // A degraded log degrades the runtime health shown in the metrics.
    EXPECT_TRUE(contains(metrics(), "\"runtime_health_status\":\"degraded\""));
    // mark_degraded keeps accepting normal events after the refusal.
    EXPECT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
}

// Another lost record moves the health sequence although nothing else in the health changes:
// the persistence is already degraded and the refusal's text is the same.
TEST_F(FailureActions, EveryLostRecordMovesTheHealthSequence) {
    configure(QX_WAL_FAILURE_MARK_DEGRADED);
    ASSERT_EQ(trade("X", kLong, 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    const std::string first = health();
    const uint64_t seq = engine().health_seq();
    ASSERT_EQ(trade("X", kLong, 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    const std::string second = health();
    ASSERT_TRUE(contains(second, "\"rejected_records\":2,")) << second;
    // Takes everything from the last_error key to the end, so the two documents' error parts
    // compare whole.
    const auto last_error = [](const std::string& h) { return h.substr(h.find("\"last_error\"")); };
    ASSERT_EQ(last_error(first), last_error(second));
    EXPECT_GT(engine().health_seq(), seq);
}

// stop_trading only flags blocks_trading; market data is still processed and accepted.
TEST_F(FailureActions, StopTradingReportsButProcesses) {
    configure(QX_WAL_FAILURE_STOP_TRADING);
    ASSERT_EQ(trade("X", kLong, 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_TRUE(contains(health(), "\"blocks_trading\":true"));
    EXPECT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
}

TEST_F(FailureActions, StopMarketDataRefusesLaterEvents) {
    for (uint32_t action : {QX_WAL_FAILURE_STOP_MARKET_DATA, QX_WAL_FAILURE_FAIL_CLOSED}) {
        configure(action);
        const uint64_t processed = engine().processed_events();
        // The oversized event is refused, yet the processed count rises by one: the engine applied
        // it before the log refused it.
        EXPECT_EQ(trade("X", kLong, 100, 1, QX_SIDE_ASK), QX_STATUS_REFUSED);
        EXPECT_EQ(engine().processed_events(), processed + 1) << "updates were made first";
        EXPECT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_REFUSED);
        EXPECT_EQ(book("X", "Z", QX_SIDE_BID, 0, 1, 1), QX_STATUS_REFUSED);
        // Later events are refused before any state change: the count stays put and X/Z never gets
        // a book.
        EXPECT_EQ(engine().processed_events(), processed + 1) << "refused before any change";
        EXPECT_EQ(engine().find({"X", "Z"})->book, std::nullopt);
        EXPECT_TRUE(contains(health(), "\"blocks_trading\":true"));
        // Shutting the log down lifts the refusal, and also frees the engine for the loop's next
        // configure.
        ASSERT_EQ(qx_shutdown_market_data_wal(engine_), QX_STATUS_OK);
        EXPECT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    }
}

TEST_F(FailureActions, MemoryOnlySwitchesAfterTheFirstRefusal) {
    configure(QX_WAL_FAILURE_MEMORY_ONLY);
    ASSERT_EQ(trade("X", kLong, 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    const std::string h = health();
    // After the switch the log reports itself disabled and memory_only while remaining degraded.
    EXPECT_TRUE(contains(h,
                         "\"enabled\":false,\"degraded\":true,\"memory_only\":true,"
                         "\"failure_action\":\"memory_only\",\"blocks_trading\":false"))
        << h;
    EXPECT_FALSE(contains(h, "switched to memory-only")) << "the refusal's own text is kept";
    ASSERT_EQ(trade("X", "Y", 100, 1, QX_SIDE_ASK), QX_STATUS_OK);
    // No record is queued after the switch: the refused record never counted and the later trade
    // is not logged.
    EXPECT_TRUE(contains(health(), "\"accepted_records\":0,")) << "nothing is queued any more";
}

}  // namespace
}  // namespace qx_test
