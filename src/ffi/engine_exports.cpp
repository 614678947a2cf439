// Engine lifecycle, host-push ingest, subscriptions, session reset and external-feed exports.
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "ffi/support/analytics_config_record.h"
#include "ffi/support/callback_dispatch.h"
#include "ffi/support/engine_config_record.h"
#include "ffi/support/engine_handle.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

using qx::ffi::delivering;
using qx::ffi::fail;
using qx::ffi::guarded;
using qx::ffi::invalid_argument;
using qx::ffi::refused;

namespace {

// These messages are shared by the exports, so the same fault gives the same last-error text
// whichever call hit it.
constexpr const char kEngineNull[] = "engine is NULL";
constexpr const char kSymbolNull[] = "symbol is NULL";
constexpr const char kSymbolInvalid[] = "symbol.venue or symbol.symbol is NULL or not valid UTF-8";
// A call that would replace the event batch being delivered, or start a second delivery.
constexpr const char kDuringDelivery[] = "refused while this engine is delivering callbacks";

// Whether the NUL-terminated `text` equals `stored` (which holds no NUL byte). strncmp stops at
// the end of `text`, so nothing past it is read.
bool same_text(const char* text, const std::string& stored) noexcept {
    // It returns false when `text` is null. For example, with stored "NYSE" (size 4), "NYSE"
    // matches. "NYSEX" passes strncmp but fails because text[4] is 'X'. "NY" fails inside strncmp,
    // which stops at the differing NUL.
    return text != nullptr && std::strncmp(text, stored.data(), stored.size()) == 0 &&
           text[stored.size()] == '\0';
}

// Fills `out` from the host's symbol reference, reusing out's string storage. `out` only ever
// holds texts that passed the checks, so a reference naming the same instrument as the previous
// call is accepted without measuring and validating its texts again.
bool assign_symbol(const qx_symbol_ref_t& ref, qx::SymbolId& out) {
    // Both texts must match to take the short path; otherwise the reference goes through full
    // validation.
    if (same_text(ref.venue, out.venue) && same_text(ref.symbol, out.symbol)) {
        return true;
    }
    // If validation fails, `out` is left as it was, so it keeps holding only texts that passed.
    const auto view = qx::ffi::symbol_view_from_ffi_ref(&ref);
    if (!view) {
        return false;
    }
    out.assign(view->id);
    return true;
}

}  // namespace

extern "C" {

// The order is: check the pointers, translate the config, create the engine, then publish the
// handle. `*out_engine` is written only after all of these succeed.
QX_API qx_status_t qx_engine_create(const qx_engine_config_t* config, qx_engine_t** out_engine) {
    return guarded([&]() -> qx_status_t {
        if (config == nullptr) {
            return invalid_argument("config is NULL");
        }
        if (out_engine == nullptr) {
            return invalid_argument("out_engine is NULL");
        }
        auto loaded = qx::ffi::engine_config_from_record(*config);
        if (!loaded) {
            // Any failure to translate the config is reported with code InvalidArgument, whatever
            // code the translation carried.
            return qx::ffi::fail(
                to_status(loaded.error()).with_code(qx::StatusCode::InvalidArgument));
        }
        // The warning is copied before `*loaded` is moved into Engine::create, because the move
        // could leave the loaded warning empty.
        std::optional<std::string> warning = loaded->warning;
        auto engine = qx::Engine::create(std::move(*loaded));
        if (!engine) {
            return fail(engine.error());
        }
        // The handle is built only after the engine exists, so a failed create leaves nothing to
        // release.
        auto handle = std::make_unique<qx_engine>();
        handle->engine = std::move(*engine);
        *out_engine = handle.release();
        if (warning) {
            // The host sees the warning too, through the last-error text of this success.
            qx::ffi::set_last_error_notice(*warning);
        }
        return QX_STATUS_OK;
    });
}

// A null handle is accepted: it is not delivering, and deleting null does nothing.
QX_API void qx_engine_destroy(qx_engine_t* engine) {
    qx::ffi::guarded_void([&] {
        // When the handle is delivering callbacks, it is only marked for release instead of being
        // deleted.
        if (engine != nullptr && qx::ffi::delivering(*engine)) {
            // Called from one of its callbacks: the delivery under way still walks this handle,
            // so it releases it when it ends.
            engine->destroy_requested = true;
            return;
        }
        delete engine;
    });
}

QX_API qx_status_t qx_engine_start(qx_engine_t* engine) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        auto started = engine->engine->start();
        return started ? QX_STATUS_OK : fail(started.error());
    });
}

QX_API qx_status_t qx_engine_stop(qx_engine_t* engine) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        // A non-null engine always gets QX_STATUS_OK from stop.
        engine->engine->stop();
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_ingest_trade(qx_engine_t* engine, const qx_trade_t* trade, uint32_t flags) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (trade == nullptr) {
            return invalid_argument("trade is NULL");
        }
        // The engine's scratch trade is reused on every call. Its symbol is filled through
        // assign_symbol, so repeated trades on one instrument skip revalidating the texts.
        qx::TradePrint& t = engine->trade_scratch;
        if (!assign_symbol(trade->symbol, t.symbol)) {
            return invalid_argument(
                "trade.symbol.venue or trade.symbol.symbol is NULL or not "
                "valid UTF-8");
        }
        // Only 0 and 1 pass. The mapping below treats QX_SIDE_ASK as Ask and the other accepted
        // value as Bid.
        if (trade->aggressor > QX_SIDE_ASK) {
            return invalid_argument("trade.aggressor must be 0 or 1");
        }
        // The delivery check comes after the argument checks, so a malformed call reports its
        // argument fault even during a delivery.
        if (delivering(*engine)) {
            return refused(kDuringDelivery);  // a new event would replace the batch delivered
        }
        t.price = trade->price;
        t.size = trade->size;
        t.aggressor = trade->aggressor == QX_SIDE_ASK ? qx::Side::Ask : qx::Side::Bid;
        t.sequence = trade->sequence;
        t.ts_exchange_ns = trade->ts_exchange_ns;
        t.ts_recv_ns = trade->ts_recv_ns;
        // `flags` passes through to the engine unchanged. When ingestion fails, the export returns
        // before dispatching, so no callbacks run.
        if (auto ingested = engine->engine->ingest_trade(t, flags); !ingested) {
            return fail(ingested.error());
        }
        // Callbacks are delivered with the engine's current flags, after the event has been taken.
        qx::ffi::dispatch_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_ingest_book(qx_engine_t* engine, const qx_book_update_t* update,
                                  uint32_t flags) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (update == nullptr) {
            return invalid_argument("update is NULL");
        }
        qx::BookUpdate& u = engine->book_scratch;
        if (!assign_symbol(update->symbol, u.symbol)) {
            return invalid_argument(
                "update.symbol.venue or update.symbol.symbol is NULL or not "
                "valid UTF-8");
        }
        // Side and action are each limited to their two accepted values before anything is written
        // to the scratch update.
        if (update->side > QX_SIDE_ASK) {
            return invalid_argument("update.side must be 0 or 1");
        }
        if (update->action > QX_BOOK_DELETE) {
            return invalid_argument("update.action must be 0 or 1");
        }
        if (delivering(*engine)) {
            return refused(kDuringDelivery);
        }
        u.side = update->side == QX_SIDE_ASK ? qx::Side::Ask : qx::Side::Bid;
        u.level = update->level;
        u.price = update->price;
        u.size = update->size;
        // QX_BOOK_DELETE maps to Delete, and the other accepted action maps to Upsert.
        u.action =
            update->action == QX_BOOK_DELETE ? qx::BookAction::Delete : qx::BookAction::Upsert;
        u.sequence = update->sequence;
        u.ts_exchange_ns = update->ts_exchange_ns;
        u.ts_recv_ns = update->ts_recv_ns;
        if (auto ingested = engine->engine->ingest_book(u, flags); !ingested) {
            return fail(ingested.error());
        }
        qx::ffi::dispatch_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_subscribe(qx_engine_t* engine, const qx_symbol_ref_t* symbol, int32_t kind,
                                qx_callback_fn callback, void* user_data,
                                qx_subscription_t** out_subscription) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (symbol == nullptr) {
            return invalid_argument(kSymbolNull);
        }
        if (out_subscription == nullptr) {
            return invalid_argument("out_subscription is NULL");
        }
        auto resolved = qx::ffi::symbol_from_ffi_ref(symbol);
        if (!resolved) {
            return invalid_argument(kSymbolInvalid);
        }
        // Everything that can fail to allocate is made before the engine is changed.
        auto handle = std::make_unique<qx_subscription>();
        // The active flag is shared between the returned handle and the callback record, so
        // clearing it through the handle switches the record off.
        handle->active = std::make_shared<std::atomic<bool>>(true);
        qx::ffi::SubscriptionRecord record{resolved->id, callback, handle->active,
                                           user_data,    0,        kind};
        // Reserving one more slot before the engine subscribes means the push_back after a
        // successful subscribe needs no new allocation. This keeps the "allocate first" rule
        // stated above.
        if (callback != nullptr) {
            engine->subscriptions.reserve(engine->subscriptions.size() + 1);
        }
        // The engine is subscribed even when `callback` is null. In that case no record is kept,
        // but the host still receives a handle.
        if (auto subscribed = engine->engine->subscribe({resolved->id, resolved->depth_levels});
            !subscribed) {
            return fail(subscribed.error());
        }
        if (callback != nullptr) {
            engine->subscriptions.push_back(std::move(record));
        }
        *out_subscription = handle.release();
        return QX_STATUS_OK;
    });
}

// The flag is cleared before the handle is deleted. The engine's own subscription is not removed
// here; qx_unsubscribe_symbol does that.
QX_API qx_status_t qx_unsubscribe(qx_subscription_t* subscription) {
    return guarded([&]() -> qx_status_t {
        if (subscription == nullptr) {
            return invalid_argument("subscription is NULL");
        }
        subscription->active->store(false, std::memory_order_release);
        delete subscription;
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_unsubscribe_symbol(qx_engine_t* engine, const qx_symbol_ref_t* symbol) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (symbol == nullptr) {
            return invalid_argument(kSymbolNull);
        }
        auto resolved = qx::ffi::symbol_from_ffi_ref(symbol);
        if (!resolved) {
            return invalid_argument(kSymbolInvalid);
        }
        // When the engine refuses the removal, the callback records are left untouched.
        if (auto removed = engine->engine->unsubscribe_symbol(resolved->id); !removed) {
            return fail(removed.error());
        }
        // Every record on the symbol is deactivated, whatever its kind. purge_inactive then drops
        // inactive records from the engine handle.
        for (qx::ffi::SubscriptionRecord& r : engine->subscriptions) {
            if (r.symbol == resolved->id) {
                r.active->store(false, std::memory_order_release);
            }
        }
        qx::ffi::purge_inactive(*engine);
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_reset_symbol_session(qx_engine_t* engine, const qx_symbol_ref_t* symbol) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (symbol == nullptr) {
            return invalid_argument(kSymbolNull);
        }
        // A borrowed view is enough here, because the reset takes the symbol only for the lookup.
        const auto view = qx::ffi::symbol_view_from_ffi_ref(symbol);
        if (!view) {
            return invalid_argument(kSymbolInvalid);
        }
        auto reset = engine->engine->reset_symbol_session(view->id);
        return reset ? QX_STATUS_OK : fail(reset.error());
    });
}

QX_API qx_status_t qx_configure_external_feed(qx_engine_t* engine,
                                              const qx_external_feed_config_t* config) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (config == nullptr) {
            return invalid_argument("config is NULL");
        }
        // The delivery check comes before the engine is reconfigured, because a successful
        // configuration is followed by a health delivery.
        if (delivering(*engine)) {
            return refused(kDuringDelivery);  // it would start a second delivery inside this one
        }
        // Any nonzero enforce_sequence counts as true.
        if (auto configured = engine->engine->configure_external_feed(
                config->stale_after_ms, config->enforce_sequence != 0);
            !configured) {
            return fail(configured.error());
        }
        // Only health callbacks are dispatched here; the same applies after a tick and after a
        // reconnecting change.
        qx::ffi::dispatch_health_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_external_health_tick(qx_engine_t* engine) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (delivering(*engine)) {
            return refused(kDuringDelivery);
        }
        if (auto ticked = engine->engine->external_health_tick(); !ticked) {
            return fail(ticked.error());
        }
        qx::ffi::dispatch_health_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_external_set_reconnecting(qx_engine_t* engine, uint8_t reconnecting) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (delivering(*engine)) {
            return refused(kDuringDelivery);
        }
        // Any nonzero `reconnecting` counts as true.
        if (auto set = engine->engine->set_reconnecting(reconnecting != 0); !set) {
            return fail(set.error());
        }
        qx::ffi::dispatch_health_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_engine_poll_once(qx_engine_t* engine, uint32_t flags) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (delivering(*engine)) {
            return refused(kDuringDelivery);
        }
        auto polled = engine->engine->poll_once(flags);
        // A backpressure failure does not stop delivery. Callbacks for what the poll produced
        // still run, and the failure is returned only afterwards. Any other failure returns at
        // once without delivering.
        if (!polled && !polled.error().is_backpressure()) {
            return fail(polled.error());
        }
        qx::ffi::dispatch_callbacks(engine, engine->engine->current_flags());
        // After the delivery, so that the callbacks' own calls do not replace the text.
        return polled ? QX_STATUS_OK : fail(polled.error());
    });
}

QX_API qx_status_t qx_engine_set_clock(qx_engine_t* engine, uint32_t clock) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        // The clock value is checked before the delivery check, so an unknown clock is reported
        // even during a delivery.
        if (clock != QX_CLOCK_SYSTEM && clock != QX_CLOCK_EVENT) {
            return invalid_argument("clock is neither QX_CLOCK_SYSTEM nor QX_CLOCK_EVENT");
        }
        if (delivering(*engine)) {
            return refused(kDuringDelivery);
        }
        const auto wanted =
            clock == QX_CLOCK_EVENT ? qx::EngineClock::Event : qx::EngineClock::System;
        // Any failure from set_clock is reported as this fixed refusal, and the engine's own error
        // is dropped.
        if (auto set = engine->engine->set_clock(wanted); !set) {
            return refused("the clock cannot change once the engine has taken events");
        }
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_engine_set_analytics_config(qx_engine_t* engine,
                                                  const qx_analytics_config_t* config) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        // There is no delivery check here, and a non-null engine always gets QX_STATUS_OK.
        engine->engine->set_analytics_config(qx::ffi::analytics_config_from_ffi(config));
        return QX_STATUS_OK;
    });
}

// The interval is ignored. After the engine check, the call is always refused.
QX_API qx_status_t qx_engine_set_tickbar_interval(qx_engine_t* engine, uint64_t /*interval_ns*/) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        return refused("tick-bar intervals are not supported by the runtime engine");
    });
}

// All pointer arguments are validated first, so a malformed call reports its fault rather than the
// refusal. A well-formed call is always refused.
QX_API qx_status_t qx_get_bar_series(qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf,
                                     uint32_t* len) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (symbol == nullptr) {
            return invalid_argument(kSymbolNull);
        }
        if (buf == nullptr) {
            return invalid_argument("buf is NULL");
        }
        if (len == nullptr) {
            return invalid_argument("len is NULL");
        }
        return refused("bar series are not supported by the runtime engine");
    });
}

}  // extern "C"
