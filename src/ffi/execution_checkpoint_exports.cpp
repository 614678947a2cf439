// Integrity report over a directory of order-manager checkpoint files.
#include <optional>
#include <string>

#include "execution_log/checkpoint_store_report.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

namespace qx::ffi {
namespace {

// When there is no latest checkpoint, its three fields are written as 0 and has_latest as 0. The
// host should read has_latest rather than treat those zeros as values.
void report_to_ffi(const exec::CheckpointStoreIntegrityReport& r,
                   qx_checkpoint_store_integrity_report_t& out) noexcept {
    out.files = r.files;
    out.valid = r.valid;
    out.invalid = r.invalid;
    out.bytes = r.bytes;
    out.latest_checkpoint_id = r.latest ? r.latest->checkpoint_id : 0;
    out.latest_wal_sequence = r.latest ? r.latest->wal_sequence : 0;
    out.latest_generation = r.latest ? r.latest->generation : 0;
    out.has_latest = r.latest ? 1 : 0;
    out.clean = r.clean ? 1 : 0;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

QX_API qx_status_t qx_execution_checkpoint_store_integrity_report(
    const char* root, qx_checkpoint_store_integrity_report_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (root == nullptr) {
            return qx::ffi::invalid_argument("root is NULL");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        // A root that is blank or not valid UTF-8 is refused before any file access.
        const std::optional<std::string> dir = qx::ffi::non_empty_string(root);
        if (!dir) {
            return qx::ffi::invalid_argument("root is blank or not valid UTF-8");
        }
        const auto report = qx::exec::inspect_checkpoint_store_root(*dir);
        if (!report) {
            // Every failure to inspect the root is reported with code Io, whatever the underlying
            // error.
            return qx::ffi::fail(to_status(report.error()).with_code(qx::StatusCode::Io));
        }
        // `*out` is written only on success, so failed calls leave the host's report as it was.
        qx::ffi::report_to_ffi(*report, *out);
        return QX_STATUS_OK;
    });
}

}  // extern "C"
