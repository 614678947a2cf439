#include "ffi/support/status_mapping.h"

#include <string>
#include <variant>

#include "ffi/support/last_error.h"

namespace qx::ffi {
namespace {

// Sets the text built by `make` (it allocates, hence the guard) and returns `status`.
template <typename Make>
qx_status_t fail_built(qx_status_t status, Make&& make) noexcept {
    try {
        set_last_error(make());
    } catch (...) {
        set_last_error_static("the error text could not be built");
    }
    return status;
}

const char* algo_error_text(exec::AlgoError error) noexcept {
    switch (error) {
        case exec::AlgoError::QuantityNotPositive:
            return "TWAP order quantity is not positive";
        case exec::AlgoError::PriceNotPositive:
            return "TWAP order price required by the order type is not positive";
        case exec::AlgoError::InvalidSchedule:
            return "TWAP schedule is invalid: start_ns must be before end_ns and the slice "
                   "interval above 0";
        case exec::AlgoError::InvalidChildBounds:
            return "TWAP child bounds are invalid: min_child_qty must be positive and "
                   "max_child_qty at least min_child_qty";
        case exec::AlgoError::ParentInactive:
            return "TWAP parent order is no longer active";
        case exec::AlgoError::ProgressMismatch:
            break;
    }
    return "TWAP progress does not match the parent order";
}

}  // namespace

qx_status_t fail_static(qx_status_t status, const char* text) noexcept {
    set_last_error_static(text);
    return status;
}

qx_status_t fail_with(qx_status_t status, std::string_view text) noexcept {
    set_last_error(text);
    return status;
}

qx_status_t status_of(const RuntimeError& error) noexcept {
    return error.is_backpressure() ? QX_STATUS_CAPACITY : QX_STATUS_REFUSED;
}

qx_status_t fail(const RuntimeError& error) noexcept {
    return fail_built(status_of(error), [&] { return error.display(); });
}

qx_status_t fail_config_file(const RuntimeError& error) noexcept {
    return fail_built(QX_STATUS_INVALID_ARGUMENT, [&] { return error.display(); });
}

qx_status_t status_of(const exec::ExecutionError& error) noexcept {
    using Kind = exec::ExecutionError::Kind;
    switch (error.kind) {
        case Kind::AdapterDisconnected:
        case Kind::RouteNotFound:
            return QX_STATUS_REFUSED;
        case Kind::EventBufferFull:
            return QX_STATUS_CAPACITY;
        case Kind::RiskRejected:
            return QX_STATUS_RISK_REJECTED;
        case Kind::Core:
            return QX_STATUS_INVALID_ARGUMENT;
        case Kind::AdapterError:
        case Kind::JournalError:
            break;
    }
    return QX_STATUS_UNDELIVERABLE;
}

qx_status_t fail(const exec::ExecutionError& error) noexcept {
    return fail_built(status_of(error), [&] { return error.message(); });
}

qx_status_t fail_report_read(const exec::ExecutionError& error) noexcept {
    return fail_built(QX_STATUS_IO, [&] { return error.message(); });
}

qx_status_t fail(exec::QueueError error) noexcept {
    switch (error) {
        case exec::QueueError::QueueFull:
            return fail_static(QX_STATUS_CAPACITY, "the command queue is full");
        case exec::QueueError::WorkerGone:
            return fail_static(QX_STATUS_REFUSED, "the execution worker has ended");
        case exec::QueueError::NoReport:
            break;
    }
    return fail_static(QX_STATUS_CAPACITY, "no report is waiting");
}

qx_status_t fail(const exec::SpawnError& error) noexcept {
    switch (error.kind) {
        case exec::SpawnError::Kind::QueueStorage:
            return invalid_argument(
                "the command or report queue cannot be reserved for the capacity asked");
        case exec::SpawnError::Kind::ThreadStart:
            return refused("the execution worker thread cannot be started");
        case exec::SpawnError::Kind::WorkerEnded:
            return refused("the execution worker ended before it was ready");
        case exec::SpawnError::Kind::Startup:
            break;
    }
    return fail(error.error);
}

qx_status_t fail(exec::AlgoError error) noexcept {
    return invalid_argument(algo_error_text(error));
}

qx_status_t fail(const exec::TwapRefusal& refusal) noexcept {
    switch (refusal.kind) {
        case exec::TwapRefusal::Kind::OtherPlanPending:
            return refused("a different TWAP plan is pending: commit or discard it first");
        case exec::TwapRefusal::Kind::NothingPending:
            return refused("no TWAP plan is pending");
        case exec::TwapRefusal::Kind::Algo:
            break;
    }
    return fail(refusal.error);
}

qx_status_t fail_pending(const exec::TwapRefusal& refusal) noexcept {
    static_cast<void>(fail(refusal));  // keeps the refusal's text
    return QX_STATUS_REFUSED;
}

qx_status_t fail(const persist::wal::Error& error) noexcept {
    return fail_with(QX_STATUS_IO, error.message);
}

qx_status_t fail(const persist::wal::MarketDataWriterControlError& error) noexcept {
    return fail_built(QX_STATUS_IO, [&] { return error.message(); });
}

qx_status_t fail(const MarketDataWalError& error) noexcept {
    if (const auto* refusal = std::get_if<MarketDataWalRefusal>(&error)) {
        return refused(refusal->text);
    }
    if (const auto* io = std::get_if<persist::wal::Error>(&error)) {
        return fail(*io);
    }
    return fail(std::get<persist::wal::MarketDataWriterControlError>(error));
}

}  // namespace qx::ffi
