/*
 * Builds an integrity report by walking records from the start with a replay cursor, over a buffer
 * in memory or over a file through a windowed cursor. Each good record updates the sequence range
 * and count; the first error, or the end of the input, stops the walk and fixes valid_bytes.
 */
#include "execution_core/wal_integrity_report.h"

#include <utility>
#include "execution_core/wal_file_cursor.h"
#include "execution_core/wal_replay_cursor.h"

#include "support/saturating.h"

namespace qx::exec {
namespace {

void note_record(WalIntegrityReport& report, WalSequence sequence) noexcept {
    // Set only by the first good record; later records move only last_sequence.
    if (!report.first_sequence) {
        report.first_sequence = sequence;
    }
    report.last_sequence = sequence;
    report.records = sat_add(report.records, std::uint64_t{1});
}

// The first bad record, at `offset`, ends the report.
void note_failure(WalIntegrityReport& report, const ExecutionWalError& error,
                  std::uint64_t offset) noexcept {
    using Kind = ExecutionWalError::Kind;
    // The bad record's offset is the length of the good prefix: with two 80-byte records and a
    // damaged third, valid_bytes is 160.
    report.valid_bytes = offset;
    report.clean = false;
    switch (error.kind) {
        case Kind::ChecksumMismatch:
            report.checksum_mismatches = 1;
            break;
        case Kind::TruncatedFrame:
            report.truncated = true;
            break;
        case Kind::SequenceRegressed:
        case Kind::SequenceGap:
            report.sequence_errors = 1;
            break;
        // Magic, version, header length and kind failures set no counter, only clean = false.
        default:
            break;
    }
}

}  // namespace

WalIntegrityReport WalIntegrityReport::inspect(std::span<const std::uint8_t> buffer,
                                               bool verify_sequence) noexcept {
    WalIntegrityReport report;
    WalReplayCursor cursor(buffer, verify_sequence);
    WalRecordView record;
    for (;;) {
        bool found = false;
        if (auto error = cursor.next_into(record, found)) {
            note_failure(report, *error, cursor.position());
            return report;
        }
        if (!found) {
            // No error and no record means the whole buffer was good records.
            report.valid_bytes = buffer.size();
            return report;
        }
        note_record(report, record.header.sequence);
    }
}

fs::Result<WalIntegrityReport> WalIntegrityReport::inspect_file(const fs::File& file,
                                                                std::uint64_t limit,
                                                                bool verify_sequence) {
    WalIntegrityReport report;
    WalFileCursor cursor(file, limit, verify_sequence);
    WalRecordView record;
    for (;;) {
        bool found = false;
        fs::Result<std::optional<ExecutionWalError>> step = cursor.next_into(record, found);
        if (!step) {
            return Unexpected(std::move(step.error()));
        }
        if (*step) {
            note_failure(report, **step, cursor.position());
            return report;
        }
        if (!found) {
            // The cursor's limit, which is lowered when the file proves shorter than the requested
            // limit.
            report.valid_bytes = cursor.limit();
            return report;
        }
        note_record(report, record.header.sequence);
    }
}

}  // namespace qx::exec
