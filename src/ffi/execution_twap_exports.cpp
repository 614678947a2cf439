// TWAP algorithm entry points: create, destroy, plan, commit, discard, progress and the
// report of a child's execution.
#include <cstdint>
#include <utility>

#include "execution_algos/twap_algo.h"
#include "ffi/support/execution_identifiers.h"
#include "ffi/support/execution_records.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "qx/qx.h"

// Host handle for one TWAP algorithm, holding it by value; deleting the handle ends the algorithm.
struct qx_twap_algo {
    explicit qx_twap_algo(qx::exec::TwapAlgo a) : algo(std::move(a)) {}
    qx::exec::TwapAlgo algo;
};

namespace {

using qx::ffi::fail;
using qx::ffi::invalid_argument;

// Text shared by the null-algo refusals.
constexpr const char kAlgoNull[] = "algo is NULL";

}  // namespace

extern "C" {

// Builds the parent order from the host record and a slice planner over
// request->slice_interval_ns, then allocates the handle.
QX_API qx_status_t qx_execution_twap_algo_create(const qx_twap_parent_order_t* request,
                                                 qx_twap_algo_t** out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (request == nullptr) {
            return invalid_argument("request is NULL");
        }
        if (out == nullptr) {
            return invalid_argument("out is NULL");
        }
        // Unlike the other create functions, a failed create leaves NULL here rather than the
        // caller's value, so a caller that ignores the status never holds a stale handle.
        *out = nullptr;
        // Conversion errors become INVALID_ARGUMENT with the converter's text.
        const auto parent = qx::ffi::parent_order_from_ffi(*request);
        if (!parent) {
            return qx::ffi::fail_with(QX_STATUS_INVALID_ARGUMENT, parent.error());
        }
        auto algo = qx::exec::TwapAlgo::create(
            *parent, qx::exec::TwapSlicePlanner{request->slice_interval_ns});
        // An error from TwapAlgo::create keeps its own mapped status.
        if (!algo) {
            return fail(algo.error());
        }
        *out = new qx_twap_algo(std::move(*algo));
        return QX_STATUS_OK;
    });
}

// delete on a null handle does nothing.
QX_API void qx_execution_twap_algo_destroy(qx_twap_algo_t* algo) {
    qx::ffi::guarded_void([&] { delete algo; });
}

QX_API qx_status_t qx_execution_twap_algo_plan(qx_twap_algo_t* algo, uint64_t now_ns,
                                               const char* slice_id, const char* client_order_id,
                                               uint64_t ts_ns, qx_twap_child_plan_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (algo == nullptr) {
            return invalid_argument(kAlgoNull);
        }
        if (out == nullptr) {
            return invalid_argument("out is NULL");
        }
        // Both ids are validated before planning, and required_identifier also rejects NULL, so a
        // NULL id gives INVALID_ARGUMENT just as a blank one does.
        const auto slice = qx::ffi::required_identifier<40>(slice_id);
        if (!slice) {
            return invalid_argument(
                "slice_id is NULL, blank, not valid UTF-8, not ASCII or longer than 40 bytes");
        }
        const auto client = qx::ffi::required_identifier<40>(client_order_id);
        if (!client) {
            return invalid_argument(
                "client_order_id is NULL, blank, not valid UTF-8, not ASCII "
                "or longer than 40 bytes");
        }
        // now_ns and ts_ns are passed through unchecked, and out is written only when plan
        // succeeds.
        const auto planned = algo->algo.plan(now_ns, *slice, *client, ts_ns);
        if (!planned) {
            return fail(planned.error());
        }
        qx::ffi::child_plan_to_ffi(*planned, *out);
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_execution_twap_algo_commit_pending(qx_twap_algo_t* algo) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (algo == nullptr) {
            return invalid_argument(kAlgoNull);
        }
        // Any commit failure reaches the host as REFUSED, whatever code TwapAlgo gave, because its
        // code is replaced before mapping.
        auto committed = algo->algo.commit_pending();
        return committed
                   ? QX_STATUS_OK
                   : qx::ffi::fail(std::move(committed.error()).with_code(qx::StatusCode::Refused));
    });
}

QX_API qx_status_t qx_execution_twap_algo_discard_pending(qx_twap_algo_t* algo) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (algo == nullptr) {
            return invalid_argument(kAlgoNull);
        }
        // Discard failures are recoded to Refused in the same way as commit failures.
        auto discarded = algo->algo.discard_pending();
        return discarded
                   ? QX_STATUS_OK
                   : qx::ffi::fail(std::move(discarded.error()).with_code(qx::StatusCode::Refused));
    });
}

QX_API qx_status_t qx_execution_twap_algo_progress(const qx_twap_algo_t* algo,
                                                   qx_twap_progress_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (algo == nullptr) {
            return invalid_argument(kAlgoNull);
        }
        if (out == nullptr) {
            return invalid_argument("out is NULL");
        }
        // The quantities come from the algo's progress record, while has_pending is read
        // separately from pending() and stored as 0 or 1.
        const qx::exec::AlgoProgress& p = algo->algo.progress();
        out->total_qty = p.total_qty;
        out->released_qty = p.released_qty;
        out->filled_qty = p.filled_qty;
        out->outstanding_qty = p.outstanding_qty;
        out->rejected_children = p.rejected_children;
        out->terminal_children = p.terminal_children;
        out->has_pending = algo->algo.pending() ? 1 : 0;
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_execution_twap_algo_record_execution(qx_twap_algo_t* algo, int64_t last_qty,
                                                           int64_t leaves_qty, uint32_t status) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (algo == nullptr) {
            return invalid_argument(kAlgoNull);
        }
        // Only last_qty is range-checked here; leaves_qty goes through as given.
        if (last_qty < 0) {
            return invalid_argument("last_qty is negative");
        }
        // status must map to an order status through order_status_from_code; unknown codes are
        // refused before the algo is touched.
        const auto order_status = qx::exec::order_status_from_code(status);
        if (!order_status) {
            return invalid_argument("status is not an order status code");
        }
        // No result of record_execution is checked, so a call that passes the checks above returns
        // OK.
        algo->algo.record_execution(last_qty, leaves_qty, *order_status);
        return QX_STATUS_OK;
    });
}

}  // extern "C"
