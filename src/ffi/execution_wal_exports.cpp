// Integrity report over one file of order-manager write-ahead-log records.
#include <cstdint>
#include <optional>
#include <string>

#include "execution_core/wal_integrity_report.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"
#include "support/fs.h"

namespace qx::ffi {
namespace {

// The report over the file as long as it is when opened, or the reason it cannot be read:
// missing, not a regular file, or a read error. The type is checked before opening so that a
// FIFO or device is never opened (that could block). The file is read through a bounded
// window, so its length does not decide the memory taken.
fs::Result<exec::WalIntegrityReport> inspect_regular_file(const std::string& path) {
    const fs::Result<fs::Metadata> meta = fs::metadata(path);
    if (!meta) {
        return Unexpected("cannot read " + path + ": " + meta.error());
    }
    if (!meta->is_file) {
        return Unexpected("cannot read " + path + ": not a regular file");
    }
    fs::Result<fs::File> file = fs::File::open_read(path);
    if (!file) {
        return Unexpected("cannot read " + path + ": " + file.error());
    }
    const fs::Result<std::uint64_t> size = file->size();
    if (!size) {
        return Unexpected("cannot read " + path + ": " + size.error());
    }
    fs::Result<exec::WalIntegrityReport> report =
        exec::WalIntegrityReport::inspect_file(*file, *size, true);
    if (!report) {
        return Unexpected("cannot read " + path + ": " + report.error());
    }
    return report;
}

void report_to_ffi(const exec::WalIntegrityReport& r, qx_wal_integrity_report_t& out) noexcept {
    out.records = r.records;
    out.valid_bytes = r.valid_bytes;
    out.first_sequence = r.first_sequence.value_or(0);
    out.last_sequence = r.last_sequence.value_or(0);
    out.checksum_mismatches = r.checksum_mismatches;
    out.sequence_errors = r.sequence_errors;
    out.has_first_sequence = r.first_sequence ? 1 : 0;
    out.has_last_sequence = r.last_sequence ? 1 : 0;
    out.truncated = r.truncated ? 1 : 0;
    out.clean = r.clean ? 1 : 0;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

QX_API qx_status_t qx_execution_wal_integrity_report(const char* path,
                                                     qx_wal_integrity_report_t* out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (path == nullptr) {
            return qx::ffi::invalid_argument("path is NULL");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        const std::optional<std::string> file = qx::ffi::non_empty_string(path);
        if (!file) {
            return qx::ffi::invalid_argument("path is blank or not valid UTF-8");
        }
        const qx::fs::Result<qx::exec::WalIntegrityReport> report =
            qx::ffi::inspect_regular_file(*file);
        if (!report) {
            return qx::ffi::fail_with(QX_STATUS_IO, report.error());
        }
        qx::ffi::report_to_ffi(*report, *out);
        return QX_STATUS_OK;
    });
}

}  // extern "C"
