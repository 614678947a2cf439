// Recovery of the order manager's state from its log and checkpoint directories, reported as a
// JSON document.
#include <optional>
#include <string>

#include "execution_log/recovery.h"
#include "ffi/support/delivery.h"
#include "ffi/support/execution_records.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"
#include "support/expected.h"

namespace qx::ffi {
namespace {

// The validated form of the host's recovery request: an owned wal_root, an optional
// checkpoint_root, and the 0/1 flag held as a bool.
struct RecoveryRequest {
    std::string wal_root;
    std::optional<std::string> checkpoint_root;
    bool require_checkpoint = false;
};

// The text of an invalid request: require_checkpoint above 1, no usable wal_root, or a
// required checkpoint without a usable checkpoint_root.
Expected<RecoveryRequest, const char*> request_from_ffi(const qx_recovery_request_t& in) {
    // This is checked first, so a bad flag is reported even when the paths are also bad.
    if (in.require_checkpoint > 1) {
        return Unexpected("request.require_checkpoint must be 0 or 1");
    }
    std::optional<std::string> wal_root = non_empty_string(in.wal_root);
    if (!wal_root) {
        return Unexpected("request.wal_root is NULL, blank or not valid UTF-8");
    }
    RecoveryRequest out;
    out.wal_root = std::move(*wal_root);
    // A NULL, blank or non-UTF-8 checkpoint_root is not an error by itself: it becomes nullopt and
    // recovery runs without a checkpoint, unless require_checkpoint is 1.
    out.checkpoint_root = non_empty_string(in.checkpoint_root);
    out.require_checkpoint = in.require_checkpoint == 1;
    if (out.require_checkpoint && !out.checkpoint_root) {
        return Unexpected(
            "request.checkpoint_root is NULL, blank or not valid UTF-8 but "
            "request.require_checkpoint is 1");
    }
    return out;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

// The output pointers are checked before the request is parsed, and the JSON is handed to the host
// through deliver_string only after recovery succeeds.
QX_API qx_status_t qx_execution_recovery_report_json(const qx_recovery_request_t* request,
                                                     char** out_json, uint32_t* out_len) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (request == nullptr) {
            return qx::ffi::invalid_argument("request is NULL");
        }
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        const auto req = qx::ffi::request_from_ffi(*request);
        if (!req) {
            return qx::ffi::invalid_argument(req.error());
        }
        const auto result = qx::exec::recover_execution_state(req->wal_root, req->checkpoint_root,
                                                              req->require_checkpoint);
        if (!result) {
            // A recovery failure keeps its own mapped status rather than becoming
            // INVALID_ARGUMENT.
            return qx::ffi::fail(result.error());
        }
        return qx::ffi::deliver_string(result->json_report(), out_json, out_len);
    });
}

}  // extern "C"
