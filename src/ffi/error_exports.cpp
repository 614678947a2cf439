// The texts of failures: the fixed text of each status and the calling thread's last-error text.
#include "ffi/support/last_error.h"
#include "ffi/support/status_text.h"
#include "qx/qx.h"

extern "C" {

QX_API const char* qx_status_string(qx_status_t status) {
    return qx::ffi::status_text(status);
}

QX_API const char* qx_last_error_message(void) {
    return qx::ffi::last_error_text();
}

}  // extern "C"
