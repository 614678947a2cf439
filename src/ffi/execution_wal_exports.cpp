// Integrity report over one file of order-manager write-ahead-log records.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "execution_core/wal_integrity_report.h"
#include "ffi/support/guard.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"
#include "support/fs.h"

namespace qx::ffi {
namespace {

// The whole file, or nullopt when it is missing, not a regular file or cannot be read. The
// type is checked before opening so that a FIFO or device is never opened (that could block).
std::optional<std::string> read_regular_file(const std::string& path) {
    const fs::Result<fs::Metadata> meta = fs::metadata(path);
    if (!meta || !meta->is_file) {
        return std::nullopt;
    }
    fs::Result<std::string> bytes = fs::read_file(path);
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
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
        if (path == nullptr || out == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        const std::optional<std::string> file = qx::ffi::non_empty_string(path);
        if (!file) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        const std::optional<std::string> bytes = qx::ffi::read_regular_file(*file);
        if (!bytes) {
            return QX_STATUS_IO;
        }
        const std::span<const std::uint8_t> buffer(
            reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        qx::ffi::report_to_ffi(qx::exec::WalIntegrityReport::inspect(buffer, true), *out);
        return QX_STATUS_OK;
    });
}

}  // extern "C"
