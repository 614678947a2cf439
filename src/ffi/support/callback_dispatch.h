// Delivery of engine results to the host's registered callbacks, synchronously on the calling
// thread.
//
// While a delivery runs, the handle's `dispatching` flag is set. A callback may then read the
// engine, subscribe and unsubscribe (the walk keeps no reference into the registration list;
// registrations made meanwhile are served from the next delivery on, removed ones leave the
// list when the walk ends) and even destroy the engine (the release is deferred to the end of
// the walk, which then stops calling). The entry points refuse, with status 2, the calls that
// would replace the event batch under the walk or start a second delivery on the same engine.
#pragma once

#include "ffi/support/engine_handle.h"
#include "runtime/engine/quality_flags.h"

namespace qx::ffi {

// Removes inactive registrations, keeping the order of the others. Does nothing while a
// delivery is walking the list (the walk compacts it when it ends).
void purge_inactive(qx_engine& handle);

// True while callbacks of this engine are being delivered.
inline bool delivering(const qx_engine& handle) {
    return handle.dispatching;
}

// The full dispatch after an ingest or poll: every active registration receives the documents
// of its kind for the current event batch. When a callback destroyed the engine, `handle` has
// been released when this returns and must not be used again.
void dispatch_callbacks(qx_engine* handle, QualityFlags flags);

// Only health registrations, and only when the health sequence moved since their last call.
// Releases the handle like dispatch_callbacks.
void dispatch_health_callbacks(qx_engine* handle, QualityFlags flags);

}  // namespace qx::ffi
