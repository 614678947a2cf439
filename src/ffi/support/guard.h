// The one guard every export runs its body in: no C++ exception ever crosses the C boundary,
// and the calling thread's last-error text follows the call's outcome (last_error.h).
#pragma once

#include <utility>

#include "ffi/support/last_error.h"
#include "qx/qx.h"

namespace qx::ffi {

// Status returned when an export meets an unexpected internal failure (an escaping exception,
// memory exhaustion included). Out-parameters are never written in that case, because every
// export stores its results only as its last step.
inline constexpr qx_status_t kInternalFailureStatus = QX_STATUS_UNDELIVERABLE;
inline constexpr const char kInternalFailureText[] =
    "internal failure: the call could not complete (memory exhausted or an unexpected error)";

// Runs `body` (returning qx_status_t) and turns any exception into kInternalFailureStatus. A
// status of 0 clears the thread's last-error text; a failing body has set its text.
template <typename Body>
qx_status_t guarded(Body&& body) noexcept {
    enter_call();
    qx_status_t status;
    try {
        status = std::forward<Body>(body)();
    } catch (...) {
        set_last_error_static(kInternalFailureText);
        status = kInternalFailureStatus;
    }
    leave_call(status);
    return status;
}

// For exports without a status (destroy and release functions): exceptions are swallowed and
// the last-error text is left as it is.
template <typename Body>
void guarded_void(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace qx::ffi
