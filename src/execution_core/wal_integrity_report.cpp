#include "execution_core/wal_integrity_report.h"

#include "execution_core/wal_replay_cursor.h"
#include "support/saturating.h"

namespace qx::exec {

WalIntegrityReport WalIntegrityReport::inspect(std::span<const std::uint8_t> buffer,
                                               bool verify_sequence) noexcept {
    using Kind = ExecutionWalError::Kind;
    WalIntegrityReport report;
    WalReplayCursor cursor(buffer, verify_sequence);
    for (;;) {
        auto next = cursor.next_record();
        if (!next) {
            report.valid_bytes = cursor.position();
            report.clean = false;
            switch (next.error().kind) {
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
                default:
                    break;
            }
            return report;
        }
        if (!next->has_value()) {
            report.valid_bytes = buffer.size();
            return report;
        }
        const WalSequence sequence = (*next)->header.sequence;
        if (!report.first_sequence) {
            report.first_sequence = sequence;
        }
        report.last_sequence = sequence;
        report.records = sat_add(report.records, std::uint64_t{1});
    }
}

}  // namespace qx::exec
