// Every typed error of the library reaches a host through one Status: its code is the status the
// export returns and its text the thread's last-error text. One table over every kind, so a kind
// whose status drifts from the documented one fails here whichever export carries it.
#include <gtest/gtest.h>

#include <string>

#include "execution/worker_errors.h"
#include "execution_algos/algo_error.h"
#include "ffi/support/status_mapping.h"
#include "persist/market_data_writer/writer_errors.h"
#include "persist/wal_io_error.h"
#include "qx/qx.h"
#include "runtime/config/runtime_error.h"

namespace qx_test {
namespace {

using qx::exec::ExecutionCoreError;
using qx::exec::ExecutionError;

// Each case builds a qx::Status with to_status from one typed error. status_of maps it to the C
// code; fail returns the same code and leaves the text for qx_last_error_message.
TEST(StatusMapping, EveryTypedErrorHasItsDocumentedStatusAndText) {
    // Reused as the start-up cause of a SpawnError below, showing that a spawn failure carries its
    // inner error's status and text.
    const ExecutionError journal = ExecutionError::journal_error("disk full");
    // name labels the failure, status is the converted error, expected is the C code, and text is
    // the last-error message.
    const struct {
        const char* name;
        qx::Status status;
        qx_status_t expected;
        std::string text;
    } cases[] = {
        {"runtime config", to_status(qx::RuntimeError::config("bad key")), QX_STATUS_REFUSED,
         "config error: bad key"},
        {"runtime not started", to_status(qx::RuntimeError::not_started()), QX_STATUS_REFUSED,
         "engine not started"},
        {"runtime backpressure", to_status(qx::RuntimeError::backpressure("backpressure: 3")),
         QX_STATUS_CAPACITY, "adapter error: backpressure: 3"},
        {"adapter disconnected", to_status(ExecutionError::adapter_disconnected()),
         QX_STATUS_REFUSED, "execution adapter disconnected"},
        {"event buffer full", to_status(ExecutionError::event_buffer_full()), QX_STATUS_CAPACITY,
         "execution event buffer is full"},
        {"route not found", to_status(ExecutionError::route_not_found()), QX_STATUS_REFUSED,
         "execution route not found"},
        {"risk rejected",
         to_status(ExecutionError::risk_rejected(qx::exec::RiskRejectReason::KillSwitch)),
         QX_STATUS_RISK_REJECTED, "risk rejected order: KillSwitch"},
        {"core error",
         to_status(ExecutionError::core_error(ExecutionCoreError::quantity_not_positive())),
         QX_STATUS_INVALID_ARGUMENT,
         "execution core error: " + ExecutionCoreError::quantity_not_positive().message()},
        {"adapter error", to_status(ExecutionError::adapter_error("venue down")),
         QX_STATUS_UNDELIVERABLE, "execution adapter error: venue down"},
        {"journal error", to_status(journal), QX_STATUS_UNDELIVERABLE,
         "execution journal error: disk full"},
        {"queue full", to_status(qx::exec::QueueError::QueueFull), QX_STATUS_CAPACITY,
         "the command queue is full"},
        {"worker gone", to_status(qx::exec::QueueError::WorkerGone), QX_STATUS_REFUSED,
         "the execution worker has ended"},
        {"no report", to_status(qx::exec::QueueError::NoReport), QX_STATUS_CAPACITY,
         "no report is waiting"},
        {"queue storage",
         to_status(qx::exec::SpawnError{qx::exec::SpawnError::Kind::QueueStorage, {}}),
         QX_STATUS_INVALID_ARGUMENT,
         "the command or report queue cannot be reserved for the capacity asked"},
        {"thread start",
         to_status(qx::exec::SpawnError{qx::exec::SpawnError::Kind::ThreadStart, {}}),
         QX_STATUS_REFUSED, "the execution worker thread cannot be started"},
        {"worker ended",
         to_status(qx::exec::SpawnError{qx::exec::SpawnError::Kind::WorkerEnded, {}}),
         QX_STATUS_REFUSED, "the execution worker ended before it was ready"},
        {"start-up error",
         to_status(qx::exec::SpawnError{qx::exec::SpawnError::Kind::Startup, journal}),
         QX_STATUS_UNDELIVERABLE, "execution journal error: disk full"},
        {"algo error", to_status(qx::exec::AlgoError::ParentInactive), QX_STATUS_INVALID_ARGUMENT,
         "TWAP parent order is no longer active"},
        {"market-data log", to_status(qx::persist::wal::Error::os("No space left (os error 28)")),
         QX_STATUS_IO, "No space left (os error 28)"},
        {"market-data writer",
         to_status(qx::persist::wal::MarketDataWriterControlError::persistence("disk")),
         QX_STATUS_IO, "market-data WAL persistence failed: disk"},
    };
    // Every row is checked the same way, so one drifting mapping fails under its own name
    // whichever export would carry it.
    for (const auto& c : cases) {
        // SCOPED_TRACE tags any failure with the row name, so a failing row is identifiable
        // without extra messages.
        SCOPED_TRACE(c.name);
        // status_of only maps the code; it does not touch the last-error text.
        EXPECT_EQ(qx::ffi::status_of(c.status), c.expected);
        // fail must return the same code as status_of, so callers can write return fail(status).
        EXPECT_EQ(qx::ffi::fail(c.status), c.expected);
        // The text is read straight after fail on this thread, so it is the message fail just
        // stored; the core-error row builds its expected text from message() rather than copying
        // the wording.
        EXPECT_EQ(std::string(qx_last_error_message()), c.text);
    }
}

}  // namespace
}  // namespace qx_test
