// Recovery of the order manager's state from its log and checkpoint directories, reported as a
// JSON document.
#include <optional>
#include <string>

#include "execution_log/recovery.h"
#include "ffi/support/delivery.h"
#include "ffi/support/execution_records.h"
#include "ffi/support/guard.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

namespace qx::ffi {
namespace {

struct RecoveryRequest {
    std::string wal_root;
    std::optional<std::string> checkpoint_root;
    bool require_checkpoint = false;
};

// nullopt for an invalid request: require_checkpoint above 1, no usable wal_root, or a
// required checkpoint without a usable checkpoint_root.
std::optional<RecoveryRequest> request_from_ffi(const qx_recovery_request_t& in) {
    if (in.require_checkpoint > 1) {
        return std::nullopt;
    }
    std::optional<std::string> wal_root = non_empty_string(in.wal_root);
    if (!wal_root) {
        return std::nullopt;
    }
    RecoveryRequest out;
    out.wal_root = std::move(*wal_root);
    out.checkpoint_root = non_empty_string(in.checkpoint_root);
    out.require_checkpoint = in.require_checkpoint == 1;
    if (out.require_checkpoint && !out.checkpoint_root) {
        return std::nullopt;
    }
    return out;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

QX_API qx_status_t qx_execution_recovery_report_json(const qx_recovery_request_t* request,
                                                     char** out_json, uint32_t* out_len) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (request == nullptr || out_json == nullptr || out_len == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        const std::optional<qx::ffi::RecoveryRequest> req = qx::ffi::request_from_ffi(*request);
        if (!req) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        const auto result = qx::exec::recover_execution_state(req->wal_root, req->checkpoint_root,
                                                              req->require_checkpoint);
        if (!result) {
            return qx::ffi::execution_error_status(result.error());
        }
        return qx::ffi::deliver_string(result->json_report(), out_json, out_len);
    });
}

}  // extern "C"
