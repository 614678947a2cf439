// A started engine in a private temporary directory, created through the C interface, with
// helpers to push events and read documents.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/mock_adapter.h"
#include "ffi/support/engine_config_record.h"
#include "ffi/support/engine_handle.h"
#include "helpers/scratch_dir.h"
#include "qx/qx.h"

namespace qx_test {

using namespace qx;

// Reads every line of a text file.
inline std::vector<std::string> read_lines(const std::string& path) {
    // Lines are returned in file order; a missing or unreadable file gives an empty vector, since
    // the read loop never runs.
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// An engine handle built from the record as qx_engine_create builds it, but around a mock
// adapter the test keeps (*mock) to queue events into; NULL when it cannot be built.
inline qx_engine_t* engine_on_mock(const qx_engine_config_t& record, MockAdapter** mock) {
    // The record is loaded by the same code qx_engine_create uses, so a test on the mock adapter
    // sees the same settings as one on the real path.
    auto loaded = ffi::engine_config_from_record(record);
    if (!loaded) {
        return nullptr;
    }
    auto adapter = std::make_unique<MockAdapter>();
    // The raw pointer is taken before the unique_ptr is moved into the engine, because after the
    // move `adapter` is empty.
    MockAdapter* kept = adapter.get();
    auto built = Engine::build_default_engine(std::move(loaded->config), std::move(adapter));
    if (!built) {
        return nullptr;
    }
    auto handle = std::make_unique<qx_engine>();
    handle->engine = std::move(*built);
    *mock = kept;
    // The caller owns the released handle and frees it with qx_engine_destroy, as
    // EngineFixture::TearDown does.
    return handle.release();
}

class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty path means the scratch directory could not be made; the assertion ends SetUp
        // before any file is written.
        ASSERT_FALSE(dir_.empty());
        config_path_ = dir_ + "/engine.json";
        // The text from extra_config() is pasted just before the closing brace, so an override
        // must start with a comma, for example `,"signal_threshold":2`.
        std::ofstream(config_path_)
            << "{\"instance_id\":\"test\",\"audit_log_path\":\"" << dir_
            << "/audit/audit.log\",\"data_root\":\"" << dir_ << "/data\"" << extra_config() << "}";
        qx_engine_config_t config{};
        config.config_path = config_path_.c_str();
        // This branch decides whether mock_ is set; without on_mock() it stays null and mock()
        // must not be called.
        if (on_mock()) {
            engine_ = engine_on_mock(config, &mock_);
            ASSERT_NE(engine_, nullptr);
        } else {
            ASSERT_EQ(qx_engine_create(&config, &engine_), QX_STATUS_OK);
        }
        // A subclass that returns false from start_engine() gets a created but stopped engine and
        // starts it itself.
        if (start_engine()) {
            ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
        }
    }
    void TearDown() override { qx_engine_destroy(engine_); }

    virtual std::string extra_config() const { return ""; }
    virtual bool start_engine() const { return true; }
    // Whether the engine runs on a mock adapter the test queues events into (mock()).
    virtual bool on_mock() const { return false; }

    MockAdapter& mock() { return *mock_; }

    Engine& engine() { return *engine_->engine; }
    std::string audit_path() const { return dir_ + "/audit/audit.log"; }

    qx_status_t trade(const char* venue, const char* symbol, int64_t price, int64_t size,
                      uint32_t aggressor, uint64_t sequence = 0, uint32_t flags = 0,
                      uint64_t ts = 1000) {
        // The receive time is one nanosecond after the exchange time. With the defaults a trade
        // arrives at 1001 and a book update at 501, so a book pushed with defaults is always the
        // older of the two.
        const qx_trade_t t{{venue, symbol, 0}, price, size, aggressor, sequence, ts, ts + 1};
        return qx_ingest_trade(engine_, &t, flags);
    }
    qx_status_t book(const char* venue, const char* symbol, uint32_t side, uint16_t level,
                     int64_t price, int64_t size, uint32_t action = QX_BOOK_UPSERT,
                     uint64_t sequence = 0, uint32_t flags = 0, uint64_t ts = 500) {
        const qx_book_update_t u{{venue, symbol, 0}, side, level, price, size, action,
                                 sequence,           ts,   ts + 1};
        return qx_ingest_book(engine_, &u, flags);
    }

    // A caller-buffer query through the size probe.
    template <typename Query>
    std::string query(Query&& q) {
        // The first call gets a one-byte probe and a length of 0. OK means the document is empty.
        // Otherwise the call must answer INVALID_ARGUMENT and set len to the size it needs; the
        // second call fills a buffer of that size, and the resize trims it to the length actually
        // written.
        char probe = 0;
        uint32_t len = 0;
        const qx_status_t first = q(&probe, &len);
        if (first == QX_STATUS_OK) {
            return std::string();
        }
        EXPECT_EQ(first, QX_STATUS_INVALID_ARGUMENT);
        std::string buf(len, '\0');
        EXPECT_EQ(q(buf.data(), &len), QX_STATUS_OK);
        buf.resize(len);
        return buf;
    }

    template <typename Query>
    std::string returned(Query&& q) {
        // Here the library allocates the text itself; it is copied by its exact length and then
        // handed back through qx_string_free. A null result gives an empty string.
        char* out = nullptr;
        uint32_t len = 0;
        EXPECT_EQ(q(&out, &len), QX_STATUS_OK);
        if (out == nullptr) {
            return {};
        }
        std::string text(out, len);
        qx_string_free(out);
        return text;
    }

    std::string metrics() {
        return returned([&](char** o, uint32_t* l) { return qx_get_metrics_json(engine_, o, l); });
    }

    // scratch_ must stay declared before dir_, because dir_ is initialised from scratch_.path() in
    // member order.
    qx_test::ScratchDir scratch_;
    std::string dir_ = scratch_.path();
    std::string config_path_;
    // TearDown passes engine_ to qx_engine_destroy as it stands, including when SetUp stopped
    // early.
    qx_engine_t* engine_ = nullptr;
    MockAdapter* mock_ = nullptr;
};

// Records every callback it receives.
struct Received {
    // One entry per callback, with the fields copied out of the event. The JSON is copied as
    // json_len bytes, so the text is still readable after the callback has returned.
    struct Call {
        uint32_t kind;
        std::string json;
        uint64_t ts_exchange_ns;
        uint64_t ts_recv_ns;
        uint32_t reserved;
        uint32_t quality_flags;
    };
    std::vector<Call> calls;

    // `user` must be the Received passed to qx_subscribe; calls are appended in the order they are
    // delivered.
    static void record(const qx_callback_event_t* e, void* user) {
        static_cast<Received*>(user)->calls.push_back({e->kind, std::string(e->json, e->json_len),
                                                       e->ts_exchange_ns, e->ts_recv_ns,
                                                       e->reserved, e->quality_flags});
    }
};

}  // namespace qx_test
