#include "ffi/support/callback_dispatch.h"

#include <algorithm>
#include <atomic>

#include "runtime/engine/engine_documents.h"
#include "runtime/engine/event_json.h"

namespace qx::ffi {
namespace {

bool is_active(const SubscriptionRecord& r) {
    return r.active->load(std::memory_order_acquire);
}

// What the walk needs from one registration, taken before its callbacks run. A callback may
// append to the list (which can move every record) or deactivate records, so nothing here
// points into the list: the instrument is copied into the handle's dispatch_symbol, and the
// active flag lives in its own allocation, which the record keeps alive until the walk is over
// (records leave the list only then).
struct Target {
    qx_callback_fn callback = nullptr;
    void* user_data = nullptr;
    std::int32_t kind = 0;
    const std::atomic<bool>* active = nullptr;

    bool live() const { return active->load(std::memory_order_acquire); }
};

Target take_target(qx_engine& handle, std::size_t index, bool with_symbol) {
    const SubscriptionRecord& r = handle.subscriptions[index];
    if (with_symbol) {
        handle.dispatch_symbol.venue.assign(r.symbol.venue);
        handle.dispatch_symbol.symbol.assign(r.symbol.symbol);
    }
    return {r.callback, r.user_data, r.kind, r.active.get()};
}

// Marks the handle as delivering for the lifetime of the walk. At the end the handle is either
// released (a callback destroyed the engine) or compacted (records deactivated meanwhile).
class DispatchScope {
  public:
    explicit DispatchScope(qx_engine* handle) : handle_(handle) { handle_->dispatching = true; }
    ~DispatchScope() {
        handle_->dispatching = false;
        if (handle_->destroy_requested) {
            delete handle_;
            return;
        }
        purge_inactive(*handle_);
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

  private:
    qx_engine* handle_;
};

// Whether the walk should go on with the next call.
bool keep_going(const qx_engine& handle, const Target& t) {
    return !handle.destroy_requested && t.live();
}

void call(const Target& t, const std::string& json, std::uint64_t ts_exchange_ns,
          std::uint64_t ts_recv_ns, QualityFlags flags) {
    qx_callback_event_t event;
    event.ts_exchange_ns = ts_exchange_ns;
    event.ts_recv_ns = ts_recv_ns;
    event.kind = static_cast<std::uint32_t>(t.kind);
    event.json = json.data();
    event.json_len = static_cast<std::uint32_t>(json.size());
    event.reserved = 1;
    event.quality_flags = flags;
    t.callback(&event, t.user_data);
}

// Delivers the health document when the engine's health sequence moved for this record. The
// sequence is stored before the call, through the index, so a callback that appends to the
// list cannot make the store land in a moved record.
void deliver_health(qx_engine& handle, std::size_t index, const Target& t, QualityFlags flags) {
    const Engine& engine = *handle.engine;
    const std::uint64_t seq = engine.health_seq();
    std::uint64_t& last = handle.subscriptions[index].last_health_seq;
    if (seq == last) {
        return;
    }
    last = seq;
    handle.scratch.clear();
    append_health_json(engine, handle.scratch);
    call(t, handle.scratch, 0, 0, flags);
}

// Kinds 1 and 2: one call per matching event of the batch, in batch order.
void deliver_events(qx_engine& handle, const Target& t, QualityFlags flags) {
    const bool want_trade = t.kind == QX_CALLBACK_TRADE;
    const SymbolView symbol = handle.dispatch_symbol.view();
    std::string& scratch = handle.scratch;
    for (const RawEvent& e : handle.engine->event_batch()) {
        if (e.is_trade() != want_trade || !(e.symbol().view() == symbol)) {
            continue;
        }
        scratch.clear();
        if (want_trade) {
            append_trade_json(scratch, *e.as_trade());
            call(t, scratch, e.as_trade()->ts_exchange_ns, e.as_trade()->ts_recv_ns, flags);
        } else {
            append_book_update_json(scratch, *e.as_book());
            call(t, scratch, e.as_book()->ts_exchange_ns, e.as_book()->ts_recv_ns, flags);
        }
        if (!keep_going(handle, t)) {
            break;
        }
    }
}

// Kinds 6 and 7: one call when the batch holds an event of the kind for the instrument, with
// the timestamps of the last such event.
void deliver_latest(qx_engine& handle, const Target& t, QualityFlags flags) {
    const bool want_trade = t.kind == QX_CALLBACK_DERIVED_ANALYTICS;
    const SymbolView symbol = handle.dispatch_symbol.view();
    const Engine& engine = *handle.engine;
    const RawEvent* last = nullptr;
    for (const RawEvent& e : engine.event_batch()) {
        if (e.is_trade() == want_trade && e.symbol().view() == symbol) {
            last = &e;
        }
    }
    if (last == nullptr) {
        return;
    }
    std::string& scratch = handle.scratch;
    scratch.clear();
    if (want_trade) {
        append_derived_analytics_json(engine, symbol, scratch);
        call(t, scratch, last->as_trade()->ts_exchange_ns, last->as_trade()->ts_recv_ns, flags);
    } else {
        append_book_snapshot_json(engine, symbol, scratch);
        call(t, scratch, last->as_book()->ts_exchange_ns, last->as_book()->ts_recv_ns, flags);
    }
}

void serve(qx_engine& handle, std::size_t index, const Target& t, QualityFlags flags) {
    const Engine& engine = *handle.engine;
    std::string& scratch = handle.scratch;
    switch (t.kind) {
        case QX_CALLBACK_BOOK_UPDATE:
        case QX_CALLBACK_TRADE:
            deliver_events(handle, t, flags);
            break;
        case QX_CALLBACK_ANALYTICS:
            scratch.clear();
            append_analytics_json(engine, handle.dispatch_symbol.view(), scratch);
            call(t, scratch, 0, 0, flags);
            break;
        case QX_CALLBACK_SIGNAL:
            scratch.clear();
            append_signal_json(engine, handle.dispatch_symbol.view(), scratch);
            call(t, scratch, 0, 0, flags);
            break;
        case QX_CALLBACK_HEALTH:
            deliver_health(handle, index, t, flags);
            break;
        case QX_CALLBACK_BOOK_SNAPSHOT:
        case QX_CALLBACK_DERIVED_ANALYTICS:
            deliver_latest(handle, t, flags);
            break;
        default:
            scratch.assign("{}");
            call(t, scratch, 0, 0, flags);
            break;
    }
}

}  // namespace

void purge_inactive(qx_engine& handle) {
    if (handle.dispatching) {
        return;  // the walk is indexing the list; it compacts it when it ends
    }
    auto& subs = handle.subscriptions;
    subs.erase(std::remove_if(subs.begin(), subs.end(),
                              [](const SubscriptionRecord& r) { return !is_active(r); }),
               subs.end());
}

void dispatch_callbacks(qx_engine* handle, QualityFlags flags) {
    if (handle->subscriptions.empty()) {
        return;
    }
    purge_inactive(*handle);
    DispatchScope scope(handle);
    // Registrations made by the callbacks of this walk wait for the next one.
    const std::size_t count = handle->subscriptions.size();
    for (std::size_t i = 0; i < count && !handle->destroy_requested; ++i) {
        const Target t = take_target(*handle, i, /*with_symbol=*/true);
        if (t.live()) {
            serve(*handle, i, t, flags);
        }
    }
}

void dispatch_health_callbacks(qx_engine* handle, QualityFlags flags) {
    if (handle->subscriptions.empty()) {
        return;
    }
    purge_inactive(*handle);
    DispatchScope scope(handle);
    const std::size_t count = handle->subscriptions.size();
    for (std::size_t i = 0; i < count && !handle->destroy_requested; ++i) {
        if (handle->subscriptions[i].kind != QX_CALLBACK_HEALTH) {
            continue;
        }
        const Target t = take_target(*handle, i, /*with_symbol=*/false);
        if (t.live()) {
            deliver_health(*handle, i, t, flags);
        }
    }
}

}  // namespace qx::ffi
