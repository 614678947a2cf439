// The one mapping from the library's failures to qx_status_t, used by every export.
//
// Each `fail` records the failure's own message text as the calling thread's last-error text
// (last_error.h) and returns its status; each `status_of` only maps, for results that travel
// inside a successful call (the status field of a worker report). The status is decided by the
// error's kind, never by its text.
#pragma once

#include <string_view>

#include "execution/concurrent_execution_engine.h"
#include "execution/execution_error.h"
#include "execution_algos/algo_error.h"
#include "execution_algos/twap_algo.h"
#include "persist/market_data_writer/writer_errors.h"
#include "persist/wal_io_error.h"
#include "qx/qx.h"
#include "runtime/config/runtime_error.h"
#include "runtime/engine/market_data_wal_settings.h"

namespace qx::ffi {

// A failure found at the boundary itself (a NULL pointer, an argument out of range, a refusal
// of the handle's own state): `status` with the given text. The static form keeps the pointer;
// the other copies the text.
qx_status_t fail_static(qx_status_t status, const char* text) noexcept;
qx_status_t fail_with(qx_status_t status, std::string_view text) noexcept;

inline qx_status_t invalid_argument(const char* text) noexcept {
    return fail_static(QX_STATUS_INVALID_ARGUMENT, text);
}
inline qx_status_t refused(const char* text) noexcept {
    return fail_static(QX_STATUS_REFUSED, text);
}

// Runtime engine: every error is 2, except a poll that dropped events (backpressure), 5.
qx_status_t status_of(const RuntimeError& error) noexcept;
qx_status_t fail(const RuntimeError& error) noexcept;
// A configuration file named at engine creation that cannot be loaded: 1.
qx_status_t fail_config_file(const RuntimeError& error) noexcept;

// Execution: adapter disconnected 2, event buffer full 5, route not found 2, risk rejection 7,
// execution-core error 1, adapter error 255, journal error 255.
qx_status_t status_of(const exec::ExecutionError& error) noexcept;
qx_status_t fail(const exec::ExecutionError& error) noexcept;
// A log or checkpoint directory an integrity report cannot read: 3.
qx_status_t fail_report_read(const exec::ExecutionError& error) noexcept;

// Worker-thread engine: queue full 5, worker gone 2, no report waiting 5; spawning: queue
// storage 1, thread start and early end 2, startup as the execution error.
qx_status_t fail(exec::QueueError error) noexcept;
qx_status_t fail(const exec::SpawnError& error) noexcept;

// TWAP: every planner or parent error is 1; another plan pending and nothing pending are 2.
qx_status_t fail(exec::AlgoError error) noexcept;
qx_status_t fail(const exec::TwapRefusal& refusal) noexcept;
// Committing or discarding the pending plan: every refusal is 2, a failed progress update
// included.
qx_status_t fail_pending(const exec::TwapRefusal& refusal) noexcept;

// Market-data persistence: a writer that cannot start, flush or shut down is 3.
qx_status_t fail(const persist::wal::Error& error) noexcept;
qx_status_t fail(const persist::wal::MarketDataWriterControlError& error) noexcept;
// The engine's write-ahead-log calls: a refusal of its state is 2, a writer failure as above.
qx_status_t fail(const MarketDataWalError& error) noexcept;

}  // namespace qx::ffi
