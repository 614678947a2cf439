// A byte program over the C interface of one runtime engine. Each instruction is an opcode
// byte followed by its operands: ingest a trade or a book update, query into a caller buffer
// (checking the buffer contract every time), ask for a document, subscribe with a callback,
// unsubscribe, poll, reset a session, drive the external-feed health, change the analytics
// configuration, stop and start, and configure, flush and shut down market-data persistence.
//
// The buffer contract, checked on every query: a NULL buffer gives 1 and leaves *len alone; a
// capacity of 0 gives 1 and the needed size; a buffer one byte too small gives 1, the needed
// size and not one byte written; a buffer of exactly the needed size gives 0 and is filled.
// Buffers are heap blocks of exactly the capacity passed, so a write past them is caught.
//
// Callbacks check their event (the kind they registered, reserved 1, json_len bytes readable)
// and make the nested calls a callback is allowed: the queries, the documents and qx_unsubscribe
// of their own handle. Once dispatch tolerates every subscription change from inside a callback,
// the driver should also call qx_subscribe and qx_unsubscribe_symbol from callbacks and check
// that the calls a callback may not make (ingest, poll, start, stop, destroy and the like) are
// refused with 2 and change nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/check.h"
#include "common/scratch_dir.h"
#include "qx/qx.h"

namespace {

using Call = std::function<qx_status_t(void* buf, std::uint32_t* len)>;

void check_buffer_contract(const Call& call) {
    std::uint32_t len = 7;
    FUZZ_CHECK(call(nullptr, &len) == QX_STATUS_INVALID_ARGUMENT && len == 7);

    char probe = 'p';
    len = 0;
    FUZZ_CHECK(call(&probe, &len) == QX_STATUS_INVALID_ARGUMENT);
    FUZZ_CHECK(probe == 'p');
    const std::uint32_t needed = len;
    if (needed == 0) {
        // Refused before any text was built (an invalid symbol reference): so it stays.
        std::vector<char> big(4096, 'p');
        len = static_cast<std::uint32_t>(big.size());
        FUZZ_CHECK(call(big.data(), &len) == QX_STATUS_INVALID_ARGUMENT);
        FUZZ_CHECK(len == big.size());
        return;
    }
    if (needed > 1) {
        const std::uint32_t small_cap = needed - 1;
        std::unique_ptr<unsigned char[]> small(new unsigned char[small_cap]);
        std::memset(small.get(), 0xA5, small_cap);
        len = small_cap;
        FUZZ_CHECK(call(small.get(), &len) == QX_STATUS_INVALID_ARGUMENT && len == needed);
        for (std::uint32_t i = 0; i < small_cap; ++i) {
            FUZZ_CHECK(small[i] == 0xA5);
        }
    }
    std::unique_ptr<char[]> exact(new char[needed]);
    len = needed;
    FUZZ_CHECK(call(exact.get(), &len) == QX_STATUS_OK && len == needed);
    // A query changes nothing, so asking again gives the same text.
    std::unique_ptr<char[]> again(new char[needed]);
    len = needed;
    FUZZ_CHECK(call(again.get(), &len) == QX_STATUS_OK && len == needed);
    FUZZ_CHECK(std::memcmp(exact.get(), again.get(), needed) == 0);
}

// Instruments the program names by index: ordinary ones, empty texts, texts that need
// escaping, a token the audit log redacts, and references the interface must refuse.
const qx_symbol_ref_t* symbol_ref(std::uint8_t i) {
    static const qx_symbol_ref_t kSymbols[] = {
        {"V", "S", 0},
        {"V", "T", 10},
        {"", "", 0},
        {"Q\"\\", "\xC3\xA9\n\t", 3},
        {"\ttoken", "secret", 1},
        {"X", "\xFF\xFE", 0},  // not UTF-8: refused
        {"X", nullptr, 0},     // no symbol: refused
        {nullptr, "S", 0},     // no venue: refused
    };
    constexpr std::size_t kCount = sizeof kSymbols / sizeof kSymbols[0];
    return i % (kCount + 1) == kCount ? nullptr : &kSymbols[i % (kCount + 1)];
}

struct Driver;

struct Subscription {
    Driver* driver = nullptr;
    qx_subscription_t* handle = nullptr;
    std::int32_t kind = 0;
    std::uint8_t behaviour = 0;
};

struct Driver {
    qx_fuzz::ByteReader& in;
    qx_engine_t* engine = nullptr;
    std::vector<std::unique_ptr<Subscription>> subscriptions;
    int callback_depth = 0;

    void query() {
        const std::uint8_t which = in.u8();
        const qx_symbol_ref_t* sym = symbol_ref(in.u8());
        const qx_engine_t* e = engine;
        Call call;
        switch (which % 12) {
            case 0:
                call = [&](void* b, std::uint32_t* l) { return qx_get_mid_price(e, sym, b, l); };
                break;
            case 1:
                call = [&](void* b, std::uint32_t* l) { return qx_get_book_snapshot(e, sym, b, l); };
                break;
            case 2:
                call = [&](void* b, std::uint32_t* l) {
                    return qx_get_book_analytics_snapshot(e, sym, b, l);
                };
                break;
            case 3: {
                const double a = static_cast<double>(static_cast<std::int32_t>(in.u32())) / 7.0;
                const double c = static_cast<double>(in.u16()) / 3.0;
                const double r =
                    (in.u8() & 1) != 0 ? std::numeric_limits<double>::infinity() : -0.5;
                call = [=](void* b, std::uint32_t* l) {
                    return qx_compute_lob_features(e, sym, b, l, a, c, r);
                };
                break;
            }
            case 4: {
                const std::uint32_t levels = in.u32();
                call = [=](void* b, std::uint32_t* l) {
                    return qx_compute_depth_slope(e, sym, levels, b, l);
                };
                break;
            }
            case 5: {
                const std::int64_t qty = in.i64();
                call = [=](void* b, std::uint32_t* l) {
                    return qx_compute_weighted_average_price(e, sym, qty, b, l);
                };
                break;
            }
            case 6:
                call = [&](void* b, std::uint32_t* l) {
                    return qx_get_analytics_snapshot(e, sym, b, l);
                };
                break;
            case 7:
                call = [&](void* b, std::uint32_t* l) {
                    return qx_get_derived_analytics_snapshot(e, sym, b, l);
                };
                break;
            case 8:
                call = [&](void* b, std::uint32_t* l) {
                    return qx_get_session_candle_snapshot(e, sym, b, l);
                };
                break;
            case 9: {
                const std::uint64_t window = in.u64();
                call = [=](void* b, std::uint32_t* l) {
                    return qx_get_interval_candle_snapshot(e, sym, window, b, l);
                };
                break;
            }
            case 10:
                call = [&](void* b, std::uint32_t* l) { return qx_get_signal_snapshot(e, sym, b, l); };
                break;
            default: {
                std::uint32_t len = 64;
                char buf[64];
                FUZZ_CHECK(qx_get_bar_series(engine, sym, buf, &len) ==
                           (sym == nullptr ? QX_STATUS_INVALID_ARGUMENT : QX_STATUS_REFUSED));
                return;
            }
        }
        check_buffer_contract(call);
    }

    void document() {
        const std::uint8_t which = in.u8();
        char* json = nullptr;
        std::uint32_t len = 0;
        qx_status_t s = QX_STATUS_OK;
        switch (which % 5) {
            case 0:
                s = qx_get_metrics_json(engine, &json, &len);
                break;
            case 1:
                s = qx_get_active_adapter_status_json(engine, &json, &len);
                break;
            case 2:
                s = qx_get_signal_metrics_json(engine, &json, &len);
                break;
            case 3:
                s = qx_get_market_data_persistence_health_json(engine, &json, &len);
                break;
            default: {
                const qx_symbol_ref_t* sym = symbol_ref(in.u8());
                s = qx_get_signal_explanation_json(engine, sym, &json, &len);
                break;
            }
        }
        if (s == QX_STATUS_OK) {
            FUZZ_CHECK(json != nullptr && std::strlen(json) == len);
            qx_string_free(json);
        } else {
            FUZZ_CHECK(s == QX_STATUS_INVALID_ARGUMENT || s == QX_STATUS_UNDELIVERABLE);
        }
    }

    static void on_event(const qx_callback_event_t* event, void* user) {
        auto* sub = static_cast<Subscription*>(user);
        FUZZ_CHECK(event != nullptr && event->reserved == 1);
        FUZZ_CHECK(event->kind == static_cast<std::uint32_t>(sub->kind));
        FUZZ_CHECK(event->json != nullptr && event->json_len >= 2);
        const std::string text(event->json, event->json_len);
        FUZZ_CHECK(text.front() == '{' && text.back() == '}');
        FUZZ_CHECK(sub->handle != nullptr);  // an unsubscribed registration gets nothing

        Driver& d = *sub->driver;
        if (d.callback_depth > 0) {
            return;
        }
        ++d.callback_depth;
        switch (sub->behaviour % 4) {
            case 1:
                d.query();
                break;
            case 2:
                d.document();
                break;
            case 3:
                FUZZ_CHECK(qx_unsubscribe(sub->handle) == QX_STATUS_OK);
                sub->handle = nullptr;
                break;
            default:
                break;
        }
        --d.callback_depth;
    }

    void subscribe() {
        const qx_symbol_ref_t* sym = symbol_ref(in.u8());
        auto sub = std::make_unique<Subscription>();
        sub->driver = this;
        sub->kind = static_cast<std::int8_t>(in.u8() % 12 - 1);  // -1 .. 10
        sub->behaviour = in.u8();
        const bool with_callback = (sub->behaviour & 0x80) == 0;
        qx_subscription_t* handle = nullptr;
        const qx_status_t s = qx_subscribe(engine, sym, sub->kind,
                                           with_callback ? &Driver::on_event : nullptr,
                                           sub.get(), &handle);
        if (s == QX_STATUS_OK) {
            FUZZ_CHECK(handle != nullptr);
            sub->handle = handle;
            subscriptions.push_back(std::move(sub));
        } else {
            FUZZ_CHECK(s == QX_STATUS_INVALID_ARGUMENT || s == QX_STATUS_REFUSED);
        }
    }

    void unsubscribe() {
        if (subscriptions.empty()) {
            return;
        }
        Subscription& sub = *subscriptions[in.u8() % subscriptions.size()];
        if (sub.handle != nullptr) {
            FUZZ_CHECK(qx_unsubscribe(sub.handle) == QX_STATUS_OK);
            sub.handle = nullptr;
        }
    }

    void ingest_trade() {
        const qx_symbol_ref_t* sym = symbol_ref(in.u8());
        qx_trade_t t = {};
        if (sym != nullptr) {
            t.symbol = *sym;
        }
        t.price = in.i64();
        t.size = in.i64();
        t.aggressor = in.u8() % 3;
        t.sequence = in.u8();
        t.ts_exchange_ns = in.u64();
        t.ts_recv_ns = in.u64();
        const qx_status_t s = qx_ingest_trade(engine, sym != nullptr ? &t : nullptr, in.u32());
        FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_INVALID_ARGUMENT || s == QX_STATUS_REFUSED);
        FUZZ_CHECK(t.aggressor < 2 || s == QX_STATUS_INVALID_ARGUMENT);
    }

    void ingest_book() {
        const qx_symbol_ref_t* sym = symbol_ref(in.u8());
        qx_book_update_t u = {};
        if (sym != nullptr) {
            u.symbol = *sym;
        }
        const std::uint8_t bits = in.u8();
        u.side = bits % 3;
        u.action = (bits / 3) % 3;
        u.level = (bits & 0x80) != 0 ? in.u16() : in.u8() % 12;
        u.price = in.i64();
        u.size = in.i64();
        u.sequence = in.u8();
        u.ts_exchange_ns = in.u64();
        u.ts_recv_ns = in.u64();
        const qx_status_t s = qx_ingest_book(engine, sym != nullptr ? &u : nullptr, in.u32());
        FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_INVALID_ARGUMENT || s == QX_STATUS_REFUSED);
        FUZZ_CHECK((u.side < 2 && u.action < 2) || s == QX_STATUS_INVALID_ARGUMENT);
    }

    void analytics_config() {
        if ((in.u8() & 1) != 0) {
            FUZZ_CHECK(qx_engine_set_analytics_config(engine, nullptr) == QX_STATUS_OK);
            return;
        }
        qx_analytics_config_t c = {};
        c.institutional_min_size = in.i64();
        c.book_event_window_ns = in.u64();
        c.vpin_bucket_volume = in.u32();
        c.vpin_window = in.u32();
        c.kyle_window = in.u16();
        c.cvd_window = in.u16();
        c.volatility_window = in.u16();
        c.noise_window = in.u16();
        c.hasbrouck_window = in.u16();
        c.almgren_chriss_window = in.u16();
        c.acd_window = in.u16();
        c.vol_signature_window = in.u16();
        c.agent_type_window = in.u16();
        c.institutional_window = in.u16();
        c.resiliency_window = in.u16();
        c.spread_decomposition_window = in.u16();
        c.regime_window = in.u16();
        c.book_event_capacity = in.u16();
        c.spread_window = in.u16();
        FUZZ_CHECK(qx_engine_set_analytics_config(engine, &c) == QX_STATUS_OK);
    }

    void external_feed() {
        const std::uint8_t which = in.u8();
        qx_status_t s = QX_STATUS_OK;
        switch (which % 3) {
            case 0: {
                const qx_external_feed_config_t c = {in.u8() * 1000ull, in.u8()};
                s = qx_configure_external_feed(engine, &c);
                break;
            }
            case 1:
                s = qx_external_health_tick(engine);
                break;
            default:
                s = qx_external_set_reconnecting(engine, in.u8() & 1);
                break;
        }
        FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED);
    }

    void persistence() {
        const std::uint8_t which = in.u8();
        switch (which % 4) {
            case 0: {
                const std::string root = qx_fuzz::ScratchDir::instance() / "wal";
                qx_market_data_wal_config_t c = {};
                c.root_dir = root.c_str();
                c.segment_target_bytes = 128 + in.u16();
                c.max_payload_bytes = in.u16();
                c.sync_mode = in.u8() % 5;
                c.sync_every_records = in.u8();
                c.queue_capacity = in.u8();
                c.queued_payload_capacity = in.u16();
                c.failure_action = in.u8() % 4;
                const qx_status_t s = qx_configure_market_data_wal(engine, &c);
                FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_INVALID_ARGUMENT ||
                           s == QX_STATUS_REFUSED || s == QX_STATUS_IO);
                break;
            }
            case 1: {
                const qx_status_t s = qx_flush_market_data_wal(engine);
                FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED || s == QX_STATUS_IO);
                break;
            }
            default: {
                const qx_status_t s = qx_shutdown_market_data_wal(engine);
                FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_IO);
                break;
            }
        }
    }

    void step() {
        const std::uint8_t op = in.u8();
        switch (op % 14) {
            case 0:
            case 1:
                ingest_trade();
                break;
            case 2:
            case 3:
                ingest_book();
                break;
            case 4:
                query();
                break;
            case 5:
                document();
                break;
            case 6:
                subscribe();
                break;
            case 7:
                unsubscribe();
                break;
            case 8: {
                const qx_status_t s = qx_engine_poll_once(engine, in.u32());
                FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED ||
                           s == QX_STATUS_CAPACITY);
                break;
            }
            case 9: {
                const qx_status_t s = qx_reset_symbol_session(engine, symbol_ref(in.u8()));
                FUZZ_CHECK(s != QX_STATUS_IO);
                break;
            }
            case 10:
                external_feed();
                break;
            case 11:
                analytics_config();
                break;
            case 12:
                if ((in.u8() & 1) != 0) {
                    FUZZ_CHECK(qx_engine_stop(engine) == QX_STATUS_OK);
                } else {
                    const qx_status_t s = qx_engine_start(engine);
                    FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED);
                }
                break;
            default:
                if ((in.u8() & 3) == 0) {
                    persistence();
                } else {
                    const qx_status_t s = qx_unsubscribe_symbol(engine, symbol_ref(in.u8()));
                    FUZZ_CHECK(s != QX_STATUS_IO);
                }
                break;
        }
    }
};

void run_program(qx_fuzz::ByteReader& in) {
    Driver d{in, nullptr, {}, 0};
    const qx_engine_config_t cfg = {};
    FUZZ_CHECK(qx_engine_create(&cfg, &d.engine) == QX_STATUS_OK);
    FUZZ_CHECK(qx_engine_start(d.engine) == QX_STATUS_OK);
    for (int steps = 0; steps < 256 && !in.empty(); ++steps) {
        d.step();
    }
    qx_engine_destroy(d.engine);
    // Handles outlive their engine and are released afterwards.
    for (auto& sub : d.subscriptions) {
        if (sub->handle != nullptr) {
            FUZZ_CHECK(qx_unsubscribe(sub->handle) == QX_STATUS_OK);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = qx_fuzz::ScratchDir::instance();
    qx_fuzz::ByteReader in(data, size);
    {
        const qx_fuzz::InScratchDir inside;  // the engine's audit log goes there
        run_program(in);
    }
    scratch.clear();
    return 0;
}
