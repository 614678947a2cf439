// The one mapping from the library's failures to qx_status_t, used by every export.
//
// Every failure reaches the boundary as a Status (support/status.h): its code is the status
// returned and its text becomes the calling thread's last-error text (last_error.h). A typed
// error of a subsystem is turned into a Status by that subsystem's own `to_status`, next to
// its kinds, so the status is decided by the error's kind, never by its text.
#pragma once

#include <concepts>
#include <string_view>

#include "qx/qx.h"
#include "support/status.h"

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

// The status of a failure, for results that travel inside a successful call (the status field
// of a worker report); sets no text.
qx_status_t status_of(const Status& status) noexcept;
// Records the failure's text as the last-error text and returns its status.
qx_status_t fail(const Status& status) noexcept;

// A subsystem's typed error, through that subsystem's `to_status`. Building the text may throw
// (memory exhausted), which the export's guard reports.
template <typename Error>
concept TypedError = requires(const Error& error) {
    { to_status(error) } -> std::same_as<Status>;
};

template <TypedError Error>
qx_status_t status_of(const Error& error) {
    return status_of(to_status(error));
}

template <TypedError Error>
qx_status_t fail(const Error& error) {
    return fail(to_status(error));
}

}  // namespace qx::ffi
