#include "execution_log/segment_scan.h"

#include <cerrno>
#include <utility>

#include "execution_core/wal_replay_cursor.h"
#include "execution_log/wal_payload.h"
#include "support/fs.h"
#include "support/saturating.h"

namespace qx::exec {
namespace {

constexpr const char* kNotRegularFile = "segment file is not a regular file";

}  // namespace

LogResult<void> validate_wal_sequence(WalSequence actual, WalSequence expected) {
    if (actual < expected) {
        return log_failure("WAL sequence regression: expected " + std::to_string(expected) +
                           ", actual " + std::to_string(actual));
    }
    if (actual > expected) {
        return log_failure("WAL sequence gap: expected " + std::to_string(expected) + ", actual " +
                           std::to_string(actual));
    }
    return {};
}

LogResult<void> validate_wal_link(const WalRecordHeader& header, std::uint64_t expected_link) {
    if (header.prev_header_checksum != expected_link) {
        return log_failure("WAL checksum link mismatch at sequence " +
                           std::to_string(header.sequence));
    }
    return {};
}

LogResult<SegmentScan> scan_segment_bytes(std::span<const std::uint8_t> bytes,
                                          WalSequence expected_sequence,
                                          std::uint64_t expected_link) {
    SegmentScan scan;
    scan.next_sequence = expected_sequence;
    scan.next_link = expected_link;
    // The cursor's own sequence check is off: the chain check below has its own messages and
    // also knows where the previous segment ended.
    WalReplayCursor cursor(bytes, false);
    WalRecordView record;
    for (;;) {
        bool found = false;
        if (auto error = cursor.next_into(record, found)) {
            return Unexpected(wal_error(*error));
        }
        if (!found) {
            return scan;
        }
        const WalSequence sequence = record.header.sequence;
        if (sequence != scan.next_sequence) {
            if (LogResult<void> s = validate_wal_sequence(sequence, scan.next_sequence); !s) {
                return Unexpected(std::move(s.error()));
            }
        }
        if (record.header.prev_header_checksum != scan.next_link) {
            if (LogResult<void> l = validate_wal_link(record.header, scan.next_link); !l) {
                return Unexpected(std::move(l.error()));
            }
        }
        if (LogResult<void> p = decode_wal_payload(record); !p) {
            return Unexpected(std::move(p.error()));
        }
        scan.next_sequence = sat_add(sequence, std::uint64_t{1});
        scan.next_link = record.header.header_checksum;
        scan.records = sat_add(scan.records, std::uint64_t{1});
        scan.bytes = sat_add(scan.bytes, static_cast<std::uint64_t>(record.record_len));
        if (!scan.first_sequence) {
            scan.first_sequence = sequence;
        }
        scan.last_sequence = sequence;
    }
}

LogResult<std::span<const std::uint8_t>> read_segment_file(const std::string& path,
                                                           fs::WholeFileReader& reader) {
    fs::Result<fs::Metadata> meta = fs::metadata(path);
    if (!meta) {
        return log_failure(std::move(meta.error()));
    }
    if (!meta->is_file) {
        return log_failure(meta->is_dir ? fs::errno_text(EISDIR) : std::string(kNotRegularFile));
    }
    fs::Result<std::span<const std::uint8_t>> bytes = reader.read(path);
    if (!bytes) {
        return log_failure(std::move(bytes.error()));
    }
    return *bytes;
}

LogResult<SegmentScan> scan_segment_file(const std::string& path, WalSequence expected_sequence,
                                         std::uint64_t expected_link, fs::WholeFileReader& reader) {
    LogResult<std::span<const std::uint8_t>> bytes = read_segment_file(path, reader);
    if (!bytes) {
        return Unexpected(std::move(bytes.error()));
    }
    return scan_segment_bytes(*bytes, expected_sequence, expected_link);
}

LogResult<SegmentScan> scan_segment_file(const std::string& path, WalSequence expected_sequence,
                                         std::uint64_t expected_link) {
    fs::WholeFileReader reader;
    return scan_segment_file(path, expected_sequence, expected_link, reader);
}

}  // namespace qx::exec
