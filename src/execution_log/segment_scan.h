// Scanning one segment of an order-manager log against the record chain: over all segments of
// a root, in order, the first record has sequence 1 and link 0, and every later record has the
// previous sequence + 1 and, as its prev_header_checksum, the previous record's header checksum.
// The chain runs across segment boundaries, so a scan starts from what the scan of the segment
// before returned (1 and 0 for the first segment).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "execution_core/wal_record_header.h"
#include "execution_log/log_error.h"
#include "support/fs.h"

namespace qx::exec {

struct SegmentScan {
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;  // headers included
    std::optional<WalSequence> first_sequence;
    std::optional<WalSequence> last_sequence;
    WalSequence next_sequence = 1;  // what the next record must carry (saturating)
    std::uint64_t next_link = 0;    // header checksum of the last record, or the link passed in

    friend bool operator==(const SegmentScan&, const SegmentScan&) = default;
};

// "WAL sequence regression: expected E, actual S" when S < E, "WAL sequence gap: expected E,
// actual S" when S > E.
LogResult<void> validate_wal_sequence(WalSequence actual, WalSequence expected);

// "WAL checksum link mismatch at sequence S" when the record does not link to `expected_link`.
LogResult<void> validate_wal_link(const WalRecordHeader& header, std::uint64_t expected_link);

// Checks every record of one segment's bytes, in order: it decodes, continues the sequence and
// the link, and its payload decodes according to its kind. The first bad record fails the whole
// scan with its message; there is no partial result. Empty bytes return the expectations
// unchanged.
LogResult<SegmentScan> scan_segment_bytes(std::span<const std::uint8_t> bytes,
                                          WalSequence expected_sequence,
                                          std::uint64_t expected_link);

// How far the records of one segment file are sound: the scan of the records before the first
// bad one (of all of them when there is none), that record's error (or why the file could not
// be opened or read), and whether that error is a record running past the end of what was read
// (a torn record: "truncated WAL frame: required R, actual A").
struct SegmentPrefixScan {
    SegmentScan scan;
    std::optional<ExecutionError> failure;
    bool torn = false;
    std::uint64_t length = 0;  // the bytes the scan read up to: the limit, or where the file ended
};

// Opens a segment for reading. Anything but a regular file is refused before it is opened (a
// FIFO would block the reader): a directory with the system's EISDIR text, anything else with
// "segment file is not a regular file"; other failures carry the system's text.
LogResult<fs::File> open_segment_file(const std::string& path);

// Scans the file's first `limit` bytes (the whole file as long as it is when opened, without a
// limit) through a bounded window: the memory taken does not grow with the file. The verdicts
// are those of scan_segment_bytes over the same bytes.
SegmentPrefixScan scan_segment_prefix(const std::string& path, std::optional<std::uint64_t> limit,
                                      WalSequence expected_sequence, std::uint64_t expected_link);

// scan_segment_prefix over the whole file, its first failure being the scan's error.
LogResult<SegmentScan> scan_segment_file(const std::string& path, WalSequence expected_sequence,
                                         std::uint64_t expected_link);

// The whole segment file read into the reader's storage (valid until its next read), after the
// same regular-file check as open_segment_file. Its memory grows with the file: the log's
// readers scan through scan_segment_prefix instead.
LogResult<std::span<const std::uint8_t>> read_segment_file(const std::string& path,
                                                           fs::WholeFileReader& reader);

}  // namespace qx::exec
