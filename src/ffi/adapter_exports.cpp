// The adapter inventory export.
#include "adapters/adapter_descriptor.h"
#include "ffi/support/delivery.h"
#include "ffi/support/guard.h"
#include "qx/qx.h"

extern "C" {

// The output pointers are checked before the inventory is formatted, so a call with bad pointers
// returns that status without building the JSON.
QX_API qx_status_t qx_get_adapter_inventory_json(char** out_json, uint32_t* out_len) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        return qx::ffi::deliver_string(qx::format_adapter_inventory_json(), out_json, out_len);
    });
}

}  // extern "C"
