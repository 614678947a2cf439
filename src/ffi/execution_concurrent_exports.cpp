// Worker-thread execution engine entry points: create, destroy, the queued commands (submit,
// amend, cancel, poll, stop) and receiving reports.
#include <cstdint>
#include <memory>
#include <utility>

#include "execution/concurrent_execution_engine.h"
#include "ffi/support/execution_records.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "qx/qx.h"

// Handle the host holds for a worker-thread engine; it owns the engine through a unique_ptr, so
// deleting the handle destroys the engine, and every entry point below reaches the engine only
// through this member.
struct qx_concurrent_execution_engine {
    explicit qx_concurrent_execution_engine(std::unique_ptr<qx::exec::ConcurrentExecutionEngine> e)
        : engine(std::move(e)) {}
    std::unique_ptr<qx::exec::ConcurrentExecutionEngine> engine;
};

namespace qx::ffi {
namespace {

// Builds the worker queue sizes from an optional host record. With a record, each zero field falls
// back to a fixed size: 1024 commands, 1024 reports, 32 events, so a record of {0, 256, 0} gives
// 1024, 256, 32. A null record leaves WorkerCapacities as it was default-constructed.
exec::WorkerCapacities capacities_from_ffi(const qx_concurrent_engine_config_t* config) noexcept {
    exec::WorkerCapacities capacities;  // 1024, 1024, 64 without a record
    if (config != nullptr) {
        capacities.command_capacity =
            config->command_capacity != 0 ? config->command_capacity : 1024;
        capacities.report_capacity = config->report_capacity != 0 ? config->report_capacity : 1024;
        capacities.event_capacity = config->event_capacity != 0 ? config->event_capacity : 32;
    }
    return capacities;
}

// Shared text for every null-handle refusal in this file.
constexpr const char kEngineNull[] = "engine is NULL";

// Stores the id of a queued command; maps a queuing failure.
qx_status_t queued(const Expected<std::uint64_t, exec::QueueError>& result,
                   std::uint64_t* command_id) noexcept {
    if (!result) {
        return fail(result.error());
    }
    // A null command_id is allowed: the command is still queued and only its id is dropped.
    if (command_id != nullptr) {
        *command_id = *result;
    }
    return QX_STATUS_OK;
}

// The frame of submit, amend and cancel: check pointers, convert the record (no id is taken
// for a record that cannot be converted), queue.
template <typename Record, typename Convert, typename Make>
qx_status_t queue_request(qx_concurrent_execution_engine_t* engine, const Record* request,
                          std::uint64_t* command_id, Convert convert, Make make) {
    // The checks run in this order, so a call with both engine and request null reports the
    // engine.
    if (engine == nullptr) {
        return invalid_argument(kEngineNull);
    }
    if (request == nullptr) {
        return invalid_argument("request is NULL");
    }
    // Conversion runs before anything reaches the engine; on failure the converter's text becomes
    // the INVALID_ARGUMENT message and nothing is queued.
    const auto converted = convert(*request);
    if (!converted) {
        return fail_with(QX_STATUS_INVALID_ARGUMENT, converted.error());
    }
    // make builds the WorkerCommand from the converted record; try_send either queues it and
    // yields its id, or yields a QueueError that queued maps to a status.
    return queued(engine->engine->try_send(make(*converted)), command_id);
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

// Validates the pointers and count, converts every route record and only then spawns the engine;
// out is written only on success and keeps the caller's value on any failure.
QX_API qx_status_t qx_execution_concurrent_engine_create_multi(
    const qx_route_config_t* routes, uint32_t count, const qx_concurrent_engine_config_t* config,
    qx_concurrent_execution_engine_t** out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (routes == nullptr) {
            return qx::ffi::invalid_argument("routes is NULL");
        }
        if (count == 0) {
            return qx::ffi::invalid_argument("count is 0");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        // One bad route record fails the whole call as INVALID_ARGUMENT with the converter's text,
        // and no engine is spawned.
        auto configs = qx::ffi::route_configs_from_ffi(routes, count);
        if (!configs) {
            return qx::ffi::fail_with(QX_STATUS_INVALID_ARGUMENT, configs.error());
        }
        auto spawned = qx::exec::ConcurrentExecutionEngine::spawn(
            std::move(*configs), qx::ffi::capacities_from_ffi(config));
        // A spawn failure is mapped through fail and no handle is allocated.
        if (!spawned) {
            return qx::ffi::fail(spawned.error());
        }
        *out = new qx_concurrent_execution_engine(std::move(*spawned));
        return QX_STATUS_OK;
    });
}

// Deleting a null handle does nothing; deleting a live one destroys the engine it owns, and the
// handle must not be used afterwards.
QX_API void qx_execution_concurrent_engine_destroy(qx_concurrent_execution_engine_t* engine) {
    qx::ffi::guarded_void([&] { delete engine; });
}

QX_API qx_status_t qx_execution_concurrent_submit_order(qx_concurrent_execution_engine_t* engine,
                                                        const qx_order_request_t* request,
                                                        uint64_t* command_id) {
    // Returns once the order is queued; the status covers conversion and queuing only, not the
    // order's own outcome.
    return qx::ffi::guarded([&] {
        return qx::ffi::queue_request(engine, request, command_id, qx::ffi::order_request_from_ffi,
                                      qx::exec::WorkerCommand::submit);
    });
}

QX_API qx_status_t qx_execution_concurrent_amend_order(qx_concurrent_execution_engine_t* engine,
                                                       const qx_amend_request_t* request,
                                                       uint64_t* command_id) {
    return qx::ffi::guarded([&] {
        return qx::ffi::queue_request(engine, request, command_id, qx::ffi::amend_request_from_ffi,
                                      qx::exec::WorkerCommand::amend);
    });
}

QX_API qx_status_t qx_execution_concurrent_cancel_order(qx_concurrent_execution_engine_t* engine,
                                                        const qx_cancel_request_t* request,
                                                        uint64_t* command_id) {
    return qx::ffi::guarded([&] {
        return qx::ffi::queue_request(engine, request, command_id, qx::ffi::cancel_request_from_ffi,
                                      qx::exec::WorkerCommand::cancel);
    });
}

// Queues a poll command the same way the order calls do; no events come back through this call.
QX_API qx_status_t qx_execution_concurrent_poll(qx_concurrent_execution_engine_t* engine,
                                                uint64_t* command_id) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument(qx::ffi::kEngineNull);
        }
        return qx::ffi::queued(engine->engine->try_send(qx::exec::WorkerCommand::poll()),
                               command_id);
    });
}

QX_API qx_status_t qx_execution_concurrent_stop(qx_concurrent_execution_engine_t* engine,
                                                uint64_t* command_id) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument(qx::ffi::kEngineNull);
        }
        // Stop is itself a queued command: request_stop yields an id or a queue error exactly as
        // try_send does.
        return qx::ffi::queued(engine->engine->request_stop(), command_id);
    });
}

// Takes one report off the engine. events is not checked here; only out and event_count must be
// non-null, and copy_execution_events handles the array.
QX_API qx_status_t qx_execution_concurrent_try_recv_report(qx_concurrent_execution_engine_t* engine,
                                                           qx_execution_command_report_t* out,
                                                           qx_execution_event_t* events,
                                                           uint32_t* event_count) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument(qx::ffi::kEngineNull);
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        if (event_count == nullptr) {
            return qx::ffi::invalid_argument("event_count is NULL");
        }
        // When no report can be taken, the error is mapped and out is left untouched.
        auto report = engine->engine->try_recv_report();
        if (!report) {
            return qx::ffi::fail(report.error());
        }
        // The report is consumed whatever the copy's outcome.
        const qx_status_t copied =
            qx::ffi::copy_execution_events(report->events, events, event_count);
        out->command_id = report->command_id;
        // Report kinds are made one-based for the host: kind 0 becomes 1 and kind 2 becomes 3, so
        // a written kind is never 0.
        out->kind = static_cast<uint32_t>(report->kind) + 1;
        // status carries the command's own outcome, separate from the value this call returns.
        out->status = report->result ? QX_STATUS_OK : qx::ffi::status_of(report->result.error());
        // Read after the copy, so it echoes the count that copy_execution_events left in
        // event_count.
        out->event_count = *event_count;
        // A failed copy is returned even though out has been filled and the report is already
        // gone.
        return copied;
    });
}

}  // extern "C"
