// The one guard every export runs its body in: no C++ exception ever crosses the C boundary,
// and the calling thread's last-error text follows the call's outcome (last_error.h).
#pragma once

#include <utility>

#include "ffi/support/last_error.h"
#include "qx/qx.h"
#include "support/forced_unwind.h"

namespace qx::ffi {

// Status returned when an export meets an unexpected internal failure (an escaping exception,
// memory exhaustion included). Out-parameters are never written in that case, because every
// export stores its results only as its last step.
inline constexpr qx_status_t kInternalFailureStatus = QX_STATUS_UNDELIVERABLE;
inline constexpr const char kInternalFailureText[] =
    "internal failure: the call could not complete (memory exhausted or an unexpected error)";

// Runs `body` (returning qx_status_t) and turns any exception into kInternalFailureStatus. A
// status of 0 clears the thread's last-error text; a failing body has set its text.
//
// The one exception let through is the unwind that ends the calling thread (pthread_exit or
// cancellation inside a host callback, forced_unwind.h): it passes on to the host's frames, so
// the thread ends as the host asked instead of the process aborting. Everything the body holds
// is released by its destructors on the way out (a delivery's scope clears the handle's
// delivering mark), so the engine stays usable from other threads.
template <typename Body>
qx_status_t guarded(Body&& body) {
    enter_call();
    qx_status_t status;
    try {
        status = std::forward<Body>(body)();
    } catch (const ForcedUnwind&) {
        leave_call(kInternalFailureStatus);
        throw;
    } catch (...) {
        set_last_error_static(kInternalFailureText);
        status = kInternalFailureStatus;
    }
    leave_call(status);
    return status;
}

// For exports without a status (destroy and release functions): exceptions are swallowed and
// the last-error text is left as it is; a thread-ending unwind passes, as in guarded.
template <typename Body>
void guarded_void(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const ForcedUnwind&) {
        throw;
    } catch (...) {
    }
}

}  // namespace qx::ffi
