// Execution engine entry points: create, destroy, start, stop, order state, health, metrics.
#include <string>
#include <vector>

#include "execution/execution_engine.h"
#include "ffi/support/execution_engine_handle.h"
#include "ffi/support/execution_identifiers.h"
#include "ffi/support/execution_records.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "qx/qx.h"

namespace qx::ffi {
namespace {

// Text shared by the null-engine refusals in this file.
constexpr const char kEngineNull[] = "engine is NULL";

// Every engine built here is a simulated engine over the given routes. The handle is allocated
// with new and returned through out, which the callers have already checked for null; it is
// released with qx_execution_engine_destroy.
qx_status_t create_engine(std::vector<exec::RouteConfig> routes, qx_execution_engine_t** out) {
    *out = new qx_execution_engine(
        exec::ExecutionEngine::simulated_engine_with_routes(std::move(routes)));
    return QX_STATUS_OK;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

// Single-route form: the one converted route is wrapped in a one-element vector, so it builds the
// same engine as create_multi with a count of 1.
QX_API qx_status_t qx_execution_engine_create(const qx_route_config_t* route,
                                              qx_execution_engine_t** out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (route == nullptr) {
            return qx::ffi::invalid_argument("route is NULL");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        // A route record that fails conversion gives INVALID_ARGUMENT with the converter's own
        // text, and out stays as the caller left it.
        auto config = qx::ffi::route_config_from_ffi(*route);
        if (!config) {
            return qx::ffi::fail_with(QX_STATUS_INVALID_ARGUMENT, config.error());
        }
        return qx::ffi::create_engine({*config}, out);
    });
}

// Checks routes, then out, then count; a zero count is refused before any record is read.
QX_API qx_status_t qx_execution_engine_create_multi(const qx_route_config_t* routes, uint32_t count,
                                                    qx_execution_engine_t** out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (routes == nullptr) {
            return qx::ffi::invalid_argument("routes is NULL");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        if (count == 0) {
            return qx::ffi::invalid_argument("count is 0");
        }
        auto configs = qx::ffi::route_configs_from_ffi(routes, count);
        if (!configs) {
            return qx::ffi::fail_with(QX_STATUS_INVALID_ARGUMENT, configs.error());
        }
        return qx::ffi::create_engine(std::move(*configs), out);
    });
}

// delete on a null handle is a no-op.
QX_API void qx_execution_engine_destroy(qx_execution_engine_t* engine) {
    qx::ffi::guarded_void([&] { delete engine; });
}

// Any start error is mapped through fail; for a non-null handle that starts without error the
// result is OK.
QX_API qx_status_t qx_execution_engine_start(qx_execution_engine_t* engine) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument(qx::ffi::kEngineNull);
        }
        auto started = engine->engine.start();
        return started ? QX_STATUS_OK : qx::ffi::fail(started.error());
    });
}

QX_API qx_status_t qx_execution_engine_stop(qx_execution_engine_t* engine) {
    // Returns OK for every non-null handle, whether or not start ran, and can be called any number
    // of times.
    return qx::ffi::guarded([&]() -> qx_status_t {
        // The engine has no stop: it stays started.
        return engine == nullptr ? qx::ffi::invalid_argument(qx::ffi::kEngineNull) : QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_execution_get_order_state(const qx_execution_engine_t* engine,
                                                const char* client_order_id,
                                                qx_order_state_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument(qx::ffi::kEngineNull);
        }
        if (client_order_id == nullptr) {
            return qx::ffi::invalid_argument("client_order_id is NULL");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        // The id is validated before the lookup, so an over-long or non-ASCII id is
        // INVALID_ARGUMENT, never REFUSED.
        const auto id = qx::ffi::required_identifier<40>(client_order_id);
        if (!id) {
            return qx::ffi::invalid_argument(
                "client_order_id is blank, not valid UTF-8, not ASCII or longer than 40 bytes");
        }
        // An id the engine holds no state for is REFUSED, and the text names it, e.g. "unknown
        // order: A1"; out is then left unwritten.
        const std::optional<qx::exec::OrderState> state = engine->engine.order_state(*id);
        if (!state) {
            return qx::ffi::fail_with(QX_STATUS_REFUSED,
                                      "unknown order: " + std::string(id->text()));
        }
        qx::ffi::order_state_to_ffi(*state, *out);
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_execution_health(const qx_execution_engine_t* engine,
                                       qx_execution_health_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument(qx::ffi::kEngineNull);
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        // The adapter's booleans become 0 or 1, and the connect count is copied as it is.
        const qx::exec::AdapterHealth health = engine->engine.health();
        out->connected = health.connected ? 1 : 0;
        out->degraded = health.degraded ? 1 : 0;
        out->connect_count = health.connect_count;
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_execution_metrics(const qx_execution_engine_t* engine,
                                        qx_execution_metrics_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument(qx::ffi::kEngineNull);
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        // A snapshot of the five counters, copied field by field; later engine activity does not
        // change out.
        const qx::exec::ExecutionMetrics m = engine->engine.metrics();
        out->orders_submitted = m.orders_submitted;
        out->cancels_sent = m.cancels_sent;
        out->amends_sent = m.amends_sent;
        out->events_applied = m.events_applied;
        out->risk_rejects = m.risk_rejects;
        return QX_STATUS_OK;
    });
}

}  // extern "C"
