/*
 * Turns failures into the C status returned at the boundary. The fail forms store the text as the
 * calling thread's last-error text and return the status unchanged, so an export can end with
 * `return fail(...)`. A Status maps by a plain cast of its code, which is correct only because the
 * static_asserts hold each internal code equal to its C value.
 */
#include "ffi/support/status_mapping.h"

#include "ffi/support/last_error.h"

namespace qx::ffi {

// The internal codes are the C status values; a code added on one side only fails here.
static_assert(static_cast<qx_status_t>(StatusCode::Ok) == QX_STATUS_OK);
static_assert(static_cast<qx_status_t>(StatusCode::InvalidArgument) == QX_STATUS_INVALID_ARGUMENT);
static_assert(static_cast<qx_status_t>(StatusCode::Refused) == QX_STATUS_REFUSED);
static_assert(static_cast<qx_status_t>(StatusCode::Io) == QX_STATUS_IO);
static_assert(static_cast<qx_status_t>(StatusCode::Capacity) == QX_STATUS_CAPACITY);
static_assert(static_cast<qx_status_t>(StatusCode::RiskRejected) == QX_STATUS_RISK_REJECTED);
static_assert(static_cast<qx_status_t>(StatusCode::Failed) == QX_STATUS_UNDELIVERABLE);

qx_status_t fail_static(qx_status_t status, const char* text) noexcept {
    set_last_error_static(text);
    return status;
}

qx_status_t fail_with(qx_status_t status, std::string_view text) noexcept {
    set_last_error(text);
    return status;
}

// There is no lookup table: the cast relies on the asserts above. For example, Failed comes out as
// QX_STATUS_UNDELIVERABLE.
qx_status_t status_of(const Status& status) noexcept {
    return static_cast<qx_status_t>(status.code());
}

qx_status_t fail(const Status& status) noexcept {
    return fail_with(status_of(status), status.message());
}

}  // namespace qx::ffi
