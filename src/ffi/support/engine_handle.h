// What the C handles hold: the engine with its callback registrations, and the host's share of
// one registration's active flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/market_data.h"
#include "qx/qx.h"
#include "runtime/engine/engine.h"

namespace qx::ffi {

using ActiveFlag = std::shared_ptr<std::atomic<bool>>;

// One registered callback, kept in registration order.
struct SubscriptionRecord {
    SymbolId symbol;
    qx_callback_fn callback = nullptr;  // never NULL in the list
    ActiveFlag active;
    void* user_data = nullptr;
    std::uint64_t last_health_seq = 0;
    std::int32_t kind = 0;
};

}  // namespace qx::ffi

struct qx_engine {
    std::unique_ptr<qx::Engine> engine;
    std::vector<qx::ffi::SubscriptionRecord> subscriptions;
    std::string scratch;  // reused for the documents built during dispatch
    // Conversion scratch of the ingest calls, so pushing an event allocates nothing in steady
    // state (the handle is used from one thread at a time).
    qx::TradePrint trade_scratch;
    qx::BookUpdate book_scratch;
    // The instrument of the registration being served, copied out of the list because a
    // callback may append to the list (moving every record) while it runs.
    qx::SymbolId dispatch_symbol;
    // True while callbacks are being delivered. The calls that would replace the event batch or
    // start a second delivery on this engine are refused then, and the list is not compacted.
    bool dispatching = false;
    // qx_engine_destroy was called from a callback: the handle is released when the delivery
    // ends, by the call that made it.
    bool destroy_requested = false;
};

struct qx_subscription {
    qx::ffi::ActiveFlag active;
};
