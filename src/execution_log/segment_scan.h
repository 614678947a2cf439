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

// The whole segment file, read into the reader's storage (valid until its next read). A file
// that is not a regular file is refused before it is opened (a FIFO would block the reader);
// other read failures carry the system's text.
LogResult<std::span<const std::uint8_t>> read_segment_file(const std::string& path,
                                                           fs::WholeFileReader& reader);

// read_segment_file, then scan_segment_bytes. Scanning several segments with one reader reuses
// its storage.
LogResult<SegmentScan> scan_segment_file(const std::string& path, WalSequence expected_sequence,
                                         std::uint64_t expected_link, fs::WholeFileReader& reader);
LogResult<SegmentScan> scan_segment_file(const std::string& path, WalSequence expected_sequence,
                                         std::uint64_t expected_link);

}  // namespace qx::exec
