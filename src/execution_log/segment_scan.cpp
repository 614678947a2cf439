/*
 * Checks segment records against the sequence and link chain, over bytes in memory
 * (scan_segment_bytes) or over a file read through WalFileCursor up to a length
 * (scan_segment_prefix). Both loops pull one record at a time and hand it to accept_record, which
 * advances the SegmentScan they carry; scan_segment_file wraps the prefix scan as a plain result.
 * Files are read only after check_regular_segment passes, a check open_segment_file and
 * read_segment_file share.
 */
#include "execution_log/segment_scan.h"

#include <cerrno>
#include <utility>

#include "execution_core/wal_file_cursor.h"
#include "execution_core/wal_replay_cursor.h"
#include "execution_log/wal_payload.h"
#include "support/saturating.h"

namespace qx::exec {
namespace {

constexpr const char* kNotRegularFile = "segment file is not a regular file";

// Steps 2 to 5 of the scan for one decoded record: it continues the chain, its payload decodes
// by its kind, and it is counted.
LogResult<void> accept_record(const WalRecordView& record, SegmentScan& scan) {
    const WalSequence sequence = record.header.sequence;
    // The validator runs only when the values differ, so reaching it always yields its regression
    // or gap error.
    if (sequence != scan.next_sequence) {
        if (LogResult<void> s = validate_wal_sequence(sequence, scan.next_sequence); !s) {
            return s;
        }
    }
    if (record.header.prev_header_checksum != scan.next_link) {
        if (LogResult<void> l = validate_wal_link(record.header, scan.next_link); !l) {
            return l;
        }
    }
    // The payload is decoded after the chain checks, so a record that breaks both reports the
    // chain error; the decoded payload itself is not kept.
    if (LogResult<void> p = decode_wal_payload(record); !p) {
        return p;
    }
    // Counters move only after every check passes, so a failing record is never counted and the
    // scan describes the records before it.
    scan.next_sequence = sat_add(sequence, std::uint64_t{1});
    // The next record must link to this record's header checksum.
    scan.next_link = record.header.header_checksum;
    scan.records = sat_add(scan.records, std::uint64_t{1});
    scan.bytes = sat_add(scan.bytes, static_cast<std::uint64_t>(record.record_len));
    if (!scan.first_sequence) {
        scan.first_sequence = sequence;
    }
    scan.last_sequence = sequence;
    return {};
}

// Used before the first read so even a scan that fails at once returns the expectations it was
// given.
SegmentScan starting_scan(WalSequence expected_sequence, std::uint64_t expected_link) {
    SegmentScan scan;
    scan.next_sequence = expected_sequence;
    scan.next_link = expected_link;
    return scan;
}

// The regular-file check made before a segment is opened: its metadata's error, or the text
// for a directory or another kind of file.
LogResult<void> check_regular_segment(const std::string& path) {
    fs::Result<fs::Metadata> meta = fs::metadata(path);
    if (!meta) {
        return log_failure(std::move(meta.error()));
    }
    if (!meta->is_file) {
        // A directory yields the system's EISDIR text; any other non-file, such as a FIFO or
        // socket, yields kNotRegularFile.
        return log_failure(meta->is_dir ? fs::errno_text(EISDIR) : std::string(kNotRegularFile));
    }
    return {};
}

}  // namespace

LogResult<void> validate_wal_sequence(WalSequence actual, WalSequence expected) {
    // Example: expected 5 with actual 3 is a regression, with actual 7 a gap.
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
    SegmentScan scan = starting_scan(expected_sequence, expected_link);
    // The cursor's own sequence check is off: the chain check has its own messages and also
    // knows where the previous segment ended.
    WalReplayCursor cursor(bytes, false);
    WalRecordView record;
    for (;;) {
        bool found = false;
        // A frame the cursor cannot decode ends the scan with no partial result.
        if (auto error = cursor.next_into(record, found)) {
            return Unexpected(wal_error(*error));
        }
        // The end of the bytes: every record read has been accepted.
        if (!found) {
            return scan;
        }
        if (LogResult<void> accepted = accept_record(record, scan); !accepted) {
            return Unexpected(std::move(accepted.error()));
        }
    }
}

LogResult<fs::File> open_segment_file(const std::string& path) {
    if (LogResult<void> regular = check_regular_segment(path); !regular) {
        return Unexpected(std::move(regular.error()));
    }
    fs::Result<fs::File> file = fs::File::open_read(path);
    if (!file) {
        return log_failure(std::move(file.error()));
    }
    return std::move(*file);
}

SegmentPrefixScan scan_segment_prefix(const std::string& path, std::optional<std::uint64_t> limit,
                                      WalSequence expected_sequence, std::uint64_t expected_link) {
    SegmentPrefixScan out;
    out.scan = starting_scan(expected_sequence, expected_link);
    LogResult<fs::File> file = open_segment_file(path);
    if (!file) {
        out.failure = std::move(file.error());
        return out;
    }
    // Without a limit the size at opening is used, so bytes appended afterwards are not read.
    if (!limit) {
        fs::Result<std::uint64_t> size = file->size();
        if (!size) {
            out.failure = ExecutionError::journal_error(std::move(size.error()));
            return out;
        }
        limit = *size;
    }
    WalFileCursor cursor(*file, *limit, false);
    WalRecordView record;
    for (;;) {
        bool found = false;
        fs::Result<std::optional<ExecutionWalError>> step = cursor.next_into(record, found);
        // Taken from the cursor after every step, so it is current whichever way the loop returns.
        out.length = cursor.limit();
        // The outer error is a file read failure, reported as a journal error with torn left
        // false.
        if (!step) {
            out.failure = ExecutionError::journal_error(std::move(step.error()));
            return out;
        }
        if (*step) {
            // Only a truncated frame counts as torn; any other record error is damage whatever its
            // position.
            out.torn = (*step)->kind == ExecutionWalError::Kind::TruncatedFrame;
            out.failure = wal_error(**step);
            return out;
        }
        if (!found) {
            return out;
        }
        // A chain or payload failure is never torn, even in the last record.
        if (LogResult<void> accepted = accept_record(record, out.scan); !accepted) {
            out.failure = std::move(accepted.error());
            return out;
        }
    }
}

LogResult<SegmentScan> scan_segment_file(const std::string& path, WalSequence expected_sequence,
                                         std::uint64_t expected_link) {
    SegmentPrefixScan prefix =
        scan_segment_prefix(path, std::nullopt, expected_sequence, expected_link);
    // The partial scan is dropped; callers get only the error.
    if (prefix.failure) {
        return Unexpected(std::move(*prefix.failure));
    }
    return prefix.scan;
}

LogResult<std::span<const std::uint8_t>> read_segment_file(const std::string& path,
                                                           fs::WholeFileReader& reader) {
    // The same regular-file check runs first, so a FIFO never reaches the reader.
    if (LogResult<void> regular = check_regular_segment(path); !regular) {
        return Unexpected(std::move(regular.error()));
    }
    fs::Result<std::span<const std::uint8_t>> bytes = reader.read(path);
    if (!bytes) {
        return log_failure(std::move(bytes.error()));
    }
    // The span points into the reader's storage and is overwritten by its next read.
    return *bytes;
}

}  // namespace qx::exec
