// Integrity report over a whole order-manager log directory, and whether a writer is running on
// it.
#include <optional>
#include <string>

#include "execution_log/log_writer_presence.h"
#include "execution_log/segmented_wal_report.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"
#include "support/fs.h"

namespace qx::ffi {
namespace {

// Copies the integrity report into the host record. Each optional sequence becomes a value plus a
// flag: an absent first_sequence gives first_sequence 0 and has_first_sequence 0, so a real
// sequence 0 is told apart only by its flag.
void report_to_ffi(const exec::SegmentedWalIntegrityReport& r,
                   qx_segmented_wal_integrity_report_t& out) noexcept {
    out.segments = r.segments;
    out.records = r.records;
    out.bytes = r.bytes;
    out.first_sequence = r.first_sequence.value_or(0);
    out.last_sequence = r.last_sequence.value_or(0);
    out.checksum_failures = r.checksum_failures;
    out.sequence_failures = r.sequence_failures;
    out.has_first_sequence = r.first_sequence ? 1 : 0;
    out.has_last_sequence = r.last_sequence ? 1 : 0;
    out.clean = r.clean ? 1 : 0;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

QX_API qx_status_t qx_execution_segmented_wal_integrity_report(
    const char* root, qx_segmented_wal_integrity_report_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (root == nullptr) {
            return qx::ffi::invalid_argument("root is NULL");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        // Blank and non-UTF-8 paths are refused before any disk access.
        const std::optional<std::string> dir = qx::ffi::non_empty_string(root);
        if (!dir) {
            return qx::ffi::invalid_argument("root is blank or not valid UTF-8");
        }
        const qx::exec::LogResult<qx::exec::SegmentedWalIntegrityReport> report =
            qx::exec::inspect_segmented_wal_root(*dir);
        if (!report) {
            // Whatever code the log error carried, the host sees it as IO.
            return qx::ffi::fail(to_status(report.error()).with_code(qx::StatusCode::Io));
        }
        qx::ffi::report_to_ffi(*report, *out);
        return QX_STATUS_OK;
    });
}

// Writes 1 to out_in_use when log_root_in_use reports the directory in use and 0 otherwise;
// out_in_use is left alone on any failure.
QX_API qx_status_t qx_execution_wal_root_in_use(const char* root, uint8_t* out_in_use) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (root == nullptr) {
            return qx::ffi::invalid_argument("root is NULL");
        }
        if (out_in_use == nullptr) {
            return qx::ffi::invalid_argument("out_in_use is NULL");
        }
        const std::optional<std::string> dir = qx::ffi::non_empty_string(root);
        if (!dir) {
            return qx::ffi::invalid_argument("root is blank or not valid UTF-8");
        }
        // A missing directory fails with IO and its path before the presence check runs, so it is
        // never reported as not in use.
        if (!qx::fs::metadata(*dir)) {
            return qx::ffi::fail_with(QX_STATUS_IO, "segmented WAL root does not exist: " + *dir);
        }
        const qx::exec::LogResult<bool> in_use = qx::exec::log_root_in_use(*dir);
        if (!in_use) {
            // As with the integrity report, a presence-check error is always surfaced with the IO
            // code.
            return qx::ffi::fail(to_status(in_use.error()).with_code(qx::StatusCode::Io));
        }
        *out_in_use = *in_use ? 1 : 0;
        return QX_STATUS_OK;
    });
}

}  // extern "C"
