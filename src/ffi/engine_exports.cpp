// Engine lifecycle, host-push ingest, subscriptions, session reset and external-feed exports.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ffi/support/callback_dispatch.h"
#include "ffi/support/engine_config_record.h"
#include "ffi/support/engine_handle.h"
#include "ffi/support/guard.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

using qx::ffi::delivering;
using qx::ffi::guarded;

namespace {

// Whether the NUL-terminated `text` equals `stored` (which holds no NUL byte). strncmp stops at
// the end of `text`, so nothing past it is read.
bool same_text(const char* text, const std::string& stored) noexcept {
    return text != nullptr && std::strncmp(text, stored.data(), stored.size()) == 0 &&
           text[stored.size()] == '\0';
}

// Fills `out` from the host's symbol reference, reusing out's string storage. `out` only ever
// holds texts that passed the checks, so a reference naming the same instrument as the previous
// call is accepted without measuring and validating its texts again.
bool assign_symbol(const qx_symbol_ref_t& ref, qx::SymbolId& out) {
    if (same_text(ref.venue, out.venue) && same_text(ref.symbol, out.symbol)) {
        return true;
    }
    const auto view = qx::ffi::symbol_view_from_ffi_ref(&ref);
    if (!view) {
        return false;
    }
    out.assign(view->id);
    return true;
}

}  // namespace

extern "C" {

QX_API qx_status_t qx_engine_create(const qx_engine_config_t* config, qx_engine_t** out_engine) {
    return guarded([&]() -> qx_status_t {
        if (config == nullptr || out_engine == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        auto loaded = qx::ffi::engine_config_from_record(*config);
        if (!loaded) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        auto engine = qx::Engine::build_default_engine(std::move(loaded->config));
        if (!engine) {
            return QX_STATUS_REFUSED;
        }
        // A file the strict reader rejected must not load silently: the engine's first audit
        // line says so. An engine that cannot record it is not handed out.
        if (loaded->warning &&
            !(*engine)->record_legacy_config_fallback(loaded->format, *loaded->warning)) {
            return QX_STATUS_REFUSED;
        }
        auto handle = std::make_unique<qx_engine>();
        handle->engine = std::move(*engine);
        *out_engine = handle.release();
        return QX_STATUS_OK;
    });
}

QX_API void qx_engine_destroy(qx_engine_t* engine) {
    qx::ffi::guarded_void([&] {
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
            return QX_STATUS_INVALID_ARGUMENT;
        }
        return engine->engine->start() ? QX_STATUS_OK : QX_STATUS_REFUSED;
    });
}

QX_API qx_status_t qx_engine_stop(qx_engine_t* engine) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        engine->engine->stop();
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_ingest_trade(qx_engine_t* engine, const qx_trade_t* trade, uint32_t flags) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr || trade == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        qx::TradePrint& t = engine->trade_scratch;
        if (!assign_symbol(trade->symbol, t.symbol) || trade->aggressor > 1) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (delivering(*engine)) {
            return QX_STATUS_REFUSED;  // a new event would replace the batch being delivered
        }
        t.price = trade->price;
        t.size = trade->size;
        t.aggressor = trade->aggressor == 1 ? qx::Side::Ask : qx::Side::Bid;
        t.sequence = trade->sequence;
        t.ts_exchange_ns = trade->ts_exchange_ns;
        t.ts_recv_ns = trade->ts_recv_ns;
        if (!engine->engine->ingest_trade(t, flags)) {
            return QX_STATUS_REFUSED;
        }
        qx::ffi::dispatch_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_ingest_book(qx_engine_t* engine, const qx_book_update_t* update,
                                  uint32_t flags) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr || update == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        qx::BookUpdate& u = engine->book_scratch;
        if (!assign_symbol(update->symbol, u.symbol) || update->side > 1 || update->action > 1) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (delivering(*engine)) {
            return QX_STATUS_REFUSED;
        }
        u.side = update->side == 1 ? qx::Side::Ask : qx::Side::Bid;
        u.level = update->level;
        u.price = update->price;
        u.size = update->size;
        u.action = update->action == 1 ? qx::BookAction::Delete : qx::BookAction::Upsert;
        u.sequence = update->sequence;
        u.ts_exchange_ns = update->ts_exchange_ns;
        u.ts_recv_ns = update->ts_recv_ns;
        if (!engine->engine->ingest_book(u, flags)) {
            return QX_STATUS_REFUSED;
        }
        qx::ffi::dispatch_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_subscribe(qx_engine_t* engine, const qx_symbol_ref_t* symbol, int32_t kind,
                                qx_callback_fn callback, void* user_data,
                                qx_subscription_t** out_subscription) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr || symbol == nullptr || out_subscription == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        auto resolved = qx::ffi::symbol_from_ffi_ref(symbol);
        if (!resolved) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        // Everything that can fail to allocate is made before the engine is changed.
        auto handle = std::make_unique<qx_subscription>();
        handle->active = std::make_shared<std::atomic<bool>>(true);
        qx::ffi::SubscriptionRecord record{resolved->id, callback, handle->active,
                                           user_data,    0,        kind};
        if (callback != nullptr) {
            engine->subscriptions.reserve(engine->subscriptions.size() + 1);
        }
        if (!engine->engine->subscribe({resolved->id, resolved->depth_levels})) {
            return QX_STATUS_REFUSED;
        }
        if (callback != nullptr) {
            engine->subscriptions.push_back(std::move(record));
        }
        *out_subscription = handle.release();
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_unsubscribe(qx_subscription_t* subscription) {
    return guarded([&]() -> qx_status_t {
        if (subscription == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        subscription->active->store(false, std::memory_order_release);
        delete subscription;
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_unsubscribe_symbol(qx_engine_t* engine, const qx_symbol_ref_t* symbol) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr || symbol == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        auto resolved = qx::ffi::symbol_from_ffi_ref(symbol);
        if (!resolved) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (!engine->engine->unsubscribe_symbol(resolved->id)) {
            return QX_STATUS_REFUSED;
        }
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
        if (engine == nullptr || symbol == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        const auto view = qx::ffi::symbol_view_from_ffi_ref(symbol);
        if (!view) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        return engine->engine->reset_symbol_session(view->id) ? QX_STATUS_OK : QX_STATUS_REFUSED;
    });
}

QX_API qx_status_t qx_configure_external_feed(qx_engine_t* engine,
                                              const qx_external_feed_config_t* config) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr || config == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (delivering(*engine)) {
            return QX_STATUS_REFUSED;  // it would start a second delivery inside this one
        }
        if (!engine->engine->configure_external_feed(config->stale_after_ms,
                                                     config->enforce_sequence != 0)) {
            return QX_STATUS_REFUSED;
        }
        qx::ffi::dispatch_health_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_external_health_tick(qx_engine_t* engine) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (delivering(*engine) || !engine->engine->external_health_tick()) {
            return QX_STATUS_REFUSED;
        }
        qx::ffi::dispatch_health_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_external_set_reconnecting(qx_engine_t* engine, uint8_t reconnecting) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (delivering(*engine) || !engine->engine->set_reconnecting(reconnecting != 0)) {
            return QX_STATUS_REFUSED;
        }
        qx::ffi::dispatch_health_callbacks(engine, engine->engine->current_flags());
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_engine_poll_once(qx_engine_t* engine, uint32_t flags) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (delivering(*engine)) {
            return QX_STATUS_REFUSED;
        }
        auto polled = engine->engine->poll_once(flags);
        if (!polled && !polled.error().is_backpressure()) {
            return QX_STATUS_REFUSED;
        }
        const qx_status_t status = polled ? QX_STATUS_OK : QX_STATUS_CAPACITY;
        qx::ffi::dispatch_callbacks(engine, engine->engine->current_flags());
        return status;
    });
}

QX_API qx_status_t qx_engine_set_analytics_config(qx_engine_t* engine,
                                                  const qx_analytics_config_t* config) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        engine->engine->set_analytics_config(qx::analytics_config_from_ffi(config));
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_engine_set_tickbar_interval(qx_engine_t* engine, uint64_t /*interval_ns*/) {
    return engine == nullptr ? QX_STATUS_INVALID_ARGUMENT : QX_STATUS_REFUSED;
}

QX_API qx_status_t qx_get_bar_series(qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf,
                                     uint32_t* len) {
    if (engine == nullptr || symbol == nullptr || buf == nullptr || len == nullptr) {
        return QX_STATUS_INVALID_ARGUMENT;
    }
    return QX_STATUS_REFUSED;
}

}  // extern "C"
