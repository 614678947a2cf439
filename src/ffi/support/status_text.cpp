/*
 * Gives each status code its fixed text. leave_call also falls back on this text when a failing
 * call set none of its own.
 */
#include "ffi/support/status_text.h"

#include "qx/qx.h"

namespace qx::ffi {

const char* status_text(std::int32_t status) noexcept {
    switch (status) {
        case QX_STATUS_OK:
            return "ok";
        case QX_STATUS_INVALID_ARGUMENT:
            return "invalid argument";
        case QX_STATUS_REFUSED:
            return "refused";
        case QX_STATUS_IO:
            return "i/o failure";
        case QX_STATUS_CAPACITY:
            return "capacity exceeded";
        case QX_STATUS_RISK_REJECTED:
            return "risk rejected";
        case QX_STATUS_UNDELIVERABLE:
            return "undeliverable";
        // Any other value, negative ones included, gets this text rather than NULL.
        default:
            return "unknown status";
    }
}

}  // namespace qx::ffi
