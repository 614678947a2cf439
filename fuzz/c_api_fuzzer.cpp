// A byte program over the C interface of two runtime engines. Each instruction is an opcode byte
// (its top bit picks the engine) followed by its operands: ingest a trade or a book update, query
// into a caller buffer under the buffer contract (c_api/buffer_contract.h), ask for a document,
// subscribe with a callback, unsubscribe, poll, reset a session, drive the external-feed health,
// change the analytics configuration, stop and start, configure, flush and shut down
// market-data persistence, and destroy the engine (a new one takes its place).
//
// Callbacks check their event (the kind they registered, reserved 1, json_len bytes readable,
// nothing for a released or deactivated registration, nothing for one made during the same
// delivery, nothing after their engine was destroyed) and then act as their registration's
// behaviour byte says: run more instructions from the input, unsubscribe their own handle (and
// then their instrument), subscribe again, or destroy their engine. Instructions run from a
// callback follow the callback rules of the interface: on the delivering engine, ingest, poll
// and the external-feed calls must return 2 and change nothing (the state fields of the metrics
// document, processed_events among them, and the instrument's book stay as they were);
// everything else runs as usual.
// On the other engine every call is allowed, so its callbacks nest inside the first engine's;
// a depth bound keeps every program finite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "c_api/buffer_contract.h"
#include "c_api/fuzzed_values.h"
#include "c_api/queries.h"
#include "c_api/symbols.h"
#include "common/byte_reader.h"
#include "common/check.h"
#include "common/scratch_dir.h"
#include "qx/qx.h"

namespace {

using qx_fuzz::ByteReader;
using namespace qx_fuzz::c_api;

constexpr int kEngines = 2;
constexpr int kMaxCallbackDepth = 3;  // callbacks nested inside callbacks (across engines)
constexpr int kMaxCallbackSteps = 4;  // instructions one callback runs
constexpr int kMaxTopLevelSteps = 256;

// One engine of the program. `generation` changes whenever the slot gets a new engine;
// `delivery` counts the calls that may deliver callbacks, so a callback can tell whether its
// registration was made during the delivery that calls it.
struct EngineSlot {
    qx_engine_t* engine = nullptr;
    std::uint32_t generation = 0;
    std::uint64_t delivery = 0;
    int callbacks_running = 0;  // its callbacks on the stack: while > 0 it is delivering

    bool delivering() const { return callbacks_running > 0; }
};

struct Driver;

struct Subscription {
    Driver* driver = nullptr;
    qx_subscription_t* handle = nullptr;
    int slot = 0;
    std::uint32_t generation = 0;
    std::uint8_t symbol = 0;
    std::int32_t kind = 0;
    std::uint8_t behaviour = 0;
    std::optional<std::uint64_t> made_in_delivery;  // set when made by a callback
    bool deactivated = false;                       // its instrument was unsubscribed
};

// The fields of the metrics document that only an event, a poll or the external-feed calls
// move: what a refused call must leave as it was. (The document as a whole also carries ages
// and the persistence writer's counters, which move on their own.)
constexpr const char* kStateFields[] = {
    "\"processed_events\":",
    "\"symbols\":",
    "\"book_symbols\":",
    "\"health_seq\":",
    "\"quality_flags\":",
    "\"external_feed_enabled\":",
    "\"external_feed_reconnecting\":",
    "\"external_sequence_enforced\":",
    "\"external_stale_after_ms\":",
    "\"external_last_ingest_ns\":",
    "\"backpressure_dropped_events\":",
};

// The value text after `key` (up to the next comma or closing brace).
std::string field(const std::string& doc, const char* key) {
    const std::size_t at = doc.find(key);
    FUZZ_CHECK(at != std::string::npos);
    const std::size_t from = at + std::strlen(key);
    return doc.substr(from, doc.find_first_of(",}", from) - from);
}

// What a refused call must leave as it was: those metrics fields and the instrument's book.
struct Observed {
    std::vector<std::string> fields;
    std::string book;

    static Observed of(qx_engine_t* e, std::uint8_t symbol) {
        Observed o;
        char* json = nullptr;
        std::uint32_t len = 0;
        FUZZ_CHECK(qx_get_metrics_json(e, &json, &len) == QX_STATUS_OK);
        const std::string doc(json, len);
        qx_string_free(json);
        for (const char* key : kStateFields) {
            o.fields.push_back(field(doc, key));
        }
        if (symbol_valid(symbol)) {
            char buf[4096];
            std::uint32_t cap = sizeof buf;
            if (qx_get_book_snapshot(e, symbol_ref(symbol), buf, &cap) == QX_STATUS_OK) {
                o.book.assign(buf, cap);
            }
        }
        return o;
    }
    bool operator==(const Observed&) const = default;
};

struct Driver {
    ByteReader& in;
    EngineSlot slots[kEngines];
    std::vector<std::unique_ptr<Subscription>> subscriptions;
    int callback_depth = 0;

    // ---- engines ----

    void create_engine(int k) {
        const qx_engine_config_t cfg = {};
        FUZZ_CHECK(qx_engine_create(&cfg, &slots[k].engine) == QX_STATUS_OK);
        FUZZ_CHECK(qx_engine_start(slots[k].engine) == QX_STATUS_OK);
        ++slots[k].generation;
    }

    // Destroys the engine of slot k. From one of its own callbacks the release is deferred to
    // the end of the delivery; either way the driver never touches the handle again.
    void destroy_engine(int k) {
        qx_engine_destroy(slots[k].engine);
        slots[k].engine = nullptr;
    }

    // Runs a call that may deliver callbacks on slot k. From one of slot k's own callbacks it
    // must be refused with 2 and change nothing; otherwise `allowed` says which statuses are
    // acceptable. `refusable` is false when the arguments are invalid (1 comes first then).
    template <typename F, typename Allowed>
    void delivering_call(int k, std::uint8_t symbol, bool valid_arguments, F&& call,
                         Allowed&& allowed) {
        EngineSlot& slot = slots[k];
        if (slot.delivering()) {
            qx_engine_t* e = slot.engine;
            const Observed before = Observed::of(e, symbol);
            const qx_status_t s = call(e);
            FUZZ_CHECK(s == (valid_arguments ? QX_STATUS_REFUSED : QX_STATUS_INVALID_ARGUMENT));
            FUZZ_CHECK(Observed::of(e, symbol) == before);
            return;
        }
        ++slot.delivery;
        const qx_status_t s = call(slot.engine);  // a callback may destroy the engine meanwhile
        FUZZ_CHECK(allowed(s));
    }

    // ---- instructions ----

    void ingest_trade(int k) {
        const std::uint8_t symbol = symbol_slot(in.u8());
        const qx_symbol_ref_t* sym = symbol_ref(symbol);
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
        const std::uint32_t flags = in.u32();
        const bool valid = symbol_valid(symbol) && t.aggressor < 2;
        delivering_call(
            k, symbol, valid,
            [&](qx_engine_t* e) {
                return qx_ingest_trade(e, sym != nullptr ? &t : nullptr, flags);
            },
            [&](qx_status_t s) {
                return valid ? s == QX_STATUS_OK || s == QX_STATUS_REFUSED
                             : s == QX_STATUS_INVALID_ARGUMENT;
            });
    }

    void ingest_book(int k) {
        const std::uint8_t symbol = symbol_slot(in.u8());
        const qx_symbol_ref_t* sym = symbol_ref(symbol);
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
        const std::uint32_t flags = in.u32();
        const bool valid = symbol_valid(symbol) && u.side < 2 && u.action < 2;
        delivering_call(
            k, symbol, valid,
            [&](qx_engine_t* e) { return qx_ingest_book(e, sym != nullptr ? &u : nullptr, flags); },
            [&](qx_status_t s) {
                return valid ? s == QX_STATUS_OK || s == QX_STATUS_REFUSED
                             : s == QX_STATUS_INVALID_ARGUMENT;
            });
    }

    void poll(int k) {
        const std::uint32_t flags = in.u32();
        delivering_call(
            k, 0, true, [&](qx_engine_t* e) { return qx_engine_poll_once(e, flags); },
            [](qx_status_t s) {
                return s == QX_STATUS_OK || s == QX_STATUS_REFUSED || s == QX_STATUS_CAPACITY;
            });
    }

    void external_feed(int k) {
        const std::uint8_t which = in.u8();
        const auto ok_or_refused = [](qx_status_t s) {
            return s == QX_STATUS_OK || s == QX_STATUS_REFUSED;
        };
        switch (which % 3) {
            case 0: {
                const qx_external_feed_config_t c = {in.u8() * 1000ull, in.u8()};
                delivering_call(
                    k, 0, true, [&](qx_engine_t* e) { return qx_configure_external_feed(e, &c); },
                    ok_or_refused);
                break;
            }
            case 1:
                delivering_call(
                    k, 0, true, [](qx_engine_t* e) { return qx_external_health_tick(e); },
                    ok_or_refused);
                break;
            default: {
                const std::uint8_t reconnecting = in.u8() & 1;
                delivering_call(
                    k, 0, true,
                    [&](qx_engine_t* e) { return qx_external_set_reconnecting(e, reconnecting); },
                    ok_or_refused);
                break;
            }
        }
    }

    void query(int k) {
        qx_engine_t* e = slots[k].engine;
        const std::uint8_t which = in.u8();
        const std::uint8_t symbol = symbol_slot(in.u8());
        const qx_symbol_ref_t* sym = symbol_ref(symbol);
        if (which == 0xFF) {
            std::uint32_t len = 64;
            char buf[64];
            FUZZ_CHECK(qx_get_bar_series(e, sym, buf, &len) ==
                       (sym == nullptr ? QX_STATUS_INVALID_ARGUMENT : QX_STATUS_REFUSED));
            return;
        }
        const Query q = make_query(in, which, e, sym);
        check_buffer_contract(q.call, q.stability);
    }

    void document(int k) {
        qx_engine_t* e = slots[k].engine;
        const std::uint8_t which = in.u8();
        char* json = nullptr;
        std::uint32_t len = 0;
        qx_status_t s = QX_STATUS_OK;
        switch (which % 5) {
            case 0:
                s = qx_get_metrics_json(e, &json, &len);
                break;
            case 1:
                s = qx_get_active_adapter_status_json(e, &json, &len);
                break;
            case 2:
                s = qx_get_signal_metrics_json(e, &json, &len);
                break;
            case 3:
                s = qx_get_market_data_persistence_health_json(e, &json, &len);
                break;
            default:
                s = qx_get_signal_explanation_json(e, symbol_ref(symbol_slot(in.u8())), &json,
                                                   &len);
                break;
        }
        if (s == QX_STATUS_OK) {
            FUZZ_CHECK(json != nullptr && std::strlen(json) == len);
            qx_string_free(json);
        } else {
            FUZZ_CHECK(s == QX_STATUS_INVALID_ARGUMENT || s == QX_STATUS_UNDELIVERABLE);
        }
    }

    void subscribe(int k) {
        const std::uint8_t symbol = symbol_slot(in.u8());
        auto sub = std::make_unique<Subscription>();
        sub->driver = this;
        sub->slot = k;
        sub->generation = slots[k].generation;
        sub->symbol = symbol;
        sub->kind = static_cast<std::int8_t>(in.u8() % 12 - 1);  // -1 .. 10
        sub->behaviour = in.u8();
        if (slots[k].delivering()) {
            sub->made_in_delivery = slots[k].delivery;
        }
        const bool with_callback = (sub->behaviour & 0x80) == 0;
        qx_subscription_t* handle = nullptr;
        const qx_status_t s =
            qx_subscribe(slots[k].engine, symbol_ref(symbol), sub->kind,
                         with_callback ? &Driver::on_event : nullptr, sub.get(), &handle);
        if (s == QX_STATUS_OK) {
            FUZZ_CHECK(handle != nullptr && symbol_valid(symbol));
            sub->handle = handle;
            subscriptions.push_back(std::move(sub));
        } else {
            FUZZ_CHECK(s == QX_STATUS_INVALID_ARGUMENT || s == QX_STATUS_REFUSED);
        }
    }

    void release(Subscription& sub) {
        if (sub.handle != nullptr) {
            FUZZ_CHECK(qx_unsubscribe(sub.handle) == QX_STATUS_OK);
            sub.handle = nullptr;
        }
    }

    void unsubscribe() {
        if (!subscriptions.empty()) {
            release(*subscriptions[in.u8() % subscriptions.size()]);
        }
    }

    void unsubscribe_symbol(int k, std::uint8_t symbol) {
        const qx_status_t s = qx_unsubscribe_symbol(slots[k].engine, symbol_ref(symbol));
        if (s != QX_STATUS_OK) {
            FUZZ_CHECK(s ==
                       (symbol_valid(symbol) ? QX_STATUS_REFUSED : QX_STATUS_INVALID_ARGUMENT));
            return;
        }
        FUZZ_CHECK(symbol_valid(symbol));
        for (auto& sub : subscriptions) {
            if (sub->slot == k && sub->generation == slots[k].generation && sub->symbol == symbol) {
                sub->deactivated = true;
            }
        }
    }

    void analytics_config(int k) {
        qx_engine_t* e = slots[k].engine;
        if ((in.u8() & 1) != 0) {
            FUZZ_CHECK(qx_engine_set_analytics_config(e, nullptr) == QX_STATUS_OK);
            return;
        }
        qx_analytics_config_t c = {};
        c.institutional_min_size = fuzzed_i64(in);
        c.book_event_window_ns = fuzzed_u64(in);
        for (std::uint32_t* w :
             {&c.vpin_bucket_volume, &c.vpin_window, &c.kyle_window, &c.cvd_window,
              &c.volatility_window, &c.noise_window, &c.hasbrouck_window, &c.almgren_chriss_window,
              &c.acd_window, &c.vol_signature_window, &c.agent_type_window, &c.institutional_window,
              &c.resiliency_window, &c.spread_decomposition_window, &c.regime_window,
              &c.book_event_capacity, &c.spread_window}) {
            *w = fuzzed_u32(in);
        }
        FUZZ_CHECK(qx_engine_set_analytics_config(e, &c) == QX_STATUS_OK);
    }

    void persistence(int k) {
        qx_engine_t* e = slots[k].engine;
        const std::uint8_t which = in.u8();
        switch (which % 4) {
            case 0: {
                // Engines share a root when the top bit says so: the second is refused (3).
                const std::string root = qx_fuzz::ScratchDir::instance() /
                                         ((which & 0x80) != 0 ? "wal" : "wal" + std::to_string(k));
                qx_market_data_wal_config_t c = {};
                c.root_dir = root.c_str();
                c.segment_target_bytes = 128 + in.u16();
                c.max_payload_bytes = in.u16();
                c.sync_mode = in.u8() % 5;
                c.sync_every_records = in.u8();
                c.queue_capacity = in.u8();
                c.queued_payload_capacity = in.u16();
                c.failure_action = in.u8() % 6;
                const qx_status_t s = qx_configure_market_data_wal(e, &c);
                FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_INVALID_ARGUMENT ||
                           s == QX_STATUS_REFUSED || s == QX_STATUS_IO);
                break;
            }
            case 1: {
                const qx_status_t s = qx_flush_market_data_wal(e);
                FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED || s == QX_STATUS_IO);
                break;
            }
            default: {
                const qx_status_t s = qx_shutdown_market_data_wal(e);
                FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_IO);
                break;
            }
        }
    }

    void start_stop(int k) {
        if ((in.u8() & 1) != 0) {
            FUZZ_CHECK(qx_engine_stop(slots[k].engine) == QX_STATUS_OK);
        } else {
            const qx_status_t s = qx_engine_start(slots[k].engine);
            FUZZ_CHECK(s == QX_STATUS_OK || s == QX_STATUS_REFUSED);
        }
    }

    void step() {
        const std::uint8_t op = in.u8();
        const int k = (op & 0x80) != 0 ? 1 : 0;
        if (slots[k].engine == nullptr) {
            if (callback_depth > 0) {
                return;  // destroyed by a callback under way: not touched again
            }
            create_engine(k);
        }
        switch ((op & 0x7F) % 16) {
            case 0:
            case 1:
                ingest_trade(k);
                break;
            case 2:
            case 3:
                ingest_book(k);
                break;
            case 4:
            case 15:
                query(k);
                break;
            case 5:
                document(k);
                break;
            case 6:
                subscribe(k);
                break;
            case 7:
                unsubscribe();
                break;
            case 8:
                poll(k);
                break;
            case 9: {
                const std::uint8_t symbol = symbol_slot(in.u8());
                const qx_status_t s = qx_reset_symbol_session(slots[k].engine, symbol_ref(symbol));
                FUZZ_CHECK(symbol_valid(symbol) ? s == QX_STATUS_OK || s == QX_STATUS_REFUSED
                                                : s == QX_STATUS_INVALID_ARGUMENT);
                break;
            }
            case 10:
                external_feed(k);
                break;
            case 11:
                analytics_config(k);
                break;
            case 12:
                start_stop(k);
                break;
            case 13:
                if ((in.u8() & 3) == 0) {
                    persistence(k);
                } else {
                    unsubscribe_symbol(k, symbol_slot(in.u8()));
                }
                break;
            default:
                // Rarely, so that programs keep their engine long enough to build state.
                if (in.u8() == 0xD5) {
                    destroy_engine(k);
                }
                break;
        }
    }

    // ---- callbacks ----

    static void on_event(const qx_callback_event_t* event, void* user) {
        auto* sub = static_cast<Subscription*>(user);
        FUZZ_CHECK(event != nullptr && event->reserved == 1);
        FUZZ_CHECK(event->kind == static_cast<std::uint32_t>(sub->kind));
        FUZZ_CHECK(event->json != nullptr && event->json_len >= 2);
        const std::string text(event->json, event->json_len);
        FUZZ_CHECK(text.front() == '{' && text.back() == '}');
        Driver& d = *sub->driver;
        EngineSlot& slot = d.slots[sub->slot];
        // Released, deactivated and destroyed registrations get nothing, nor does one made
        // during the delivery under way.
        FUZZ_CHECK(sub->handle != nullptr && !sub->deactivated);
        FUZZ_CHECK(slot.engine != nullptr && slot.generation == sub->generation);
        FUZZ_CHECK(!sub->made_in_delivery || *sub->made_in_delivery != slot.delivery);

        if (d.callback_depth >= kMaxCallbackDepth || d.in.empty()) {
            return;
        }
        ++d.callback_depth;
        ++slot.callbacks_running;
        d.act(*sub);
        --slot.callbacks_running;
        --d.callback_depth;
    }

    void act(Subscription& sub) {
        const int k = sub.slot;
        switch (sub.behaviour % 8) {
            case 1:
            case 2: {
                const int steps = in.u8() % kMaxCallbackSteps + 1;
                for (int i = 0; i < steps && !in.empty(); ++i) {
                    step();
                }
                break;
            }
            case 3:
                release(sub);
                break;
            case 4:
                release(sub);
                if (slots[k].engine != nullptr) {
                    unsubscribe_symbol(k, sub.symbol);
                }
                break;
            case 5:
                if (slots[k].engine != nullptr) {
                    subscribe(k);
                }
                break;
            case 6:
                if (slots[k].engine != nullptr && in.u8() % 4 == 0) {
                    destroy_engine(k);
                }
                break;
            default:
                break;
        }
    }
};

void run_program(ByteReader& in) {
    Driver d{in, {}, {}, 0};
    for (int k = 0; k < kEngines; ++k) {
        d.create_engine(k);
    }
    for (int steps = 0; steps < kMaxTopLevelSteps && !in.empty(); ++steps) {
        d.step();
    }
    for (int k = 0; k < kEngines; ++k) {
        if (d.slots[k].engine != nullptr) {
            d.destroy_engine(k);
        }
    }
    // Handles outlive their engine and are released afterwards.
    for (auto& sub : d.subscriptions) {
        d.release(*sub);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = qx_fuzz::ScratchDir::instance();
    ByteReader in(data, size);
    {
        const qx_fuzz::InScratchDir inside;  // the engines' audit logs go there
        run_program(in);
    }
    scratch.clear();
    return 0;
}
