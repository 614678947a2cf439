// WalLogWriter: appends records to an order-manager log root, keeping the record chain that
// readers check (consecutive sequences from 1, each record linked to the previous record's
// header checksum, across segment files).
//
// Opening a root creates it if needed, takes an exclusive lock on "writer.lock" inside it (a
// second writer, in this process or another, is refused with "order-manager log root is locked
// by another writer: <root>" and changes nothing), then verifies every existing segment with
// the same chain scan as the integrity inspection. A damaged root is refused with the scan's
// message: nothing is ever appended after damage. The writer then continues the chain in a new
// segment file one id above the highest listed; an existing file is never reopened for writing
// or truncated.
//
// Records are opaque to the writer: it frames each payload behind its 80-byte header in a reused
// buffer and writes the record with one write; what a payload of each kind must hold is its
// callers' business (see WalLogWriterOptions::check_record). A segment takes
// records until the next one would carry it past `segment_target_bytes`; that record starts
// the next segment (a segment always holds at least one record). Every new segment file is
// made durable in the root directory before records go into it.
//
// Sync modes (durability of records; segment files are synced with fdatasync):
// - EveryRecord: each record is synced before append returns.
// - EveryN: every `sync_every`-th record of the writer is synced, and a segment holding unsynced
//   records is synced before the writer moves to the next one and at close.
// - OnSegmentEnd: a segment is synced when the writer moves to the next one and at close.
// "At close" covers the writer's end too: the destructor closes a writer that is still open.
// - Never: the writer makes no sync of any kind (segments, new directory entries, the root
//   itself); durability is left to the system. Meant for scratch logs and measurements.
// Whatever the policy, sync() syncs the current segment when the host asks, and open syncs the
// last segment that holds records (unless Never), so last_synced_sequence() may count the
// records found in the root.
//
// Failures: nothing half-written is reported as written. When the write of a record or its
// policy sync fails (a short write that cannot be completed is a failed write), the segment is
// cut back to its size before the record, the sequence does not advance, and the writer is
// failed: every later append and sync returns that same error, and the host must open the root
// again (the new writer verifies what the file holds). A failed rotation or explicit sync fails
// the writer the same way. A refused argument (kind outside 1..9, a payload too large for the
// header, or a record the options' record check refuses) writes nothing and leaves the writer
// usable.
//
// Not thread-safe: one owner calls it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "execution/execution_error.h"
#include "execution_core/wal_record_header.h"
#include "execution_log/log_error.h"
#include "execution_log/wal_segments.h"
#include "support/fs.h"
#include "support/segment_root_lock.h"
#include "support/sync_policy.h"

namespace qx::exec {

// Asked about each record before it is framed; an error refuses the record with that error. The
// writer knows no payload kinds: its callers that do pass the check (check_record_payload).
using WalRecordCheck = LogResult<void> (*)(std::uint16_t kind,
                                           std::span<const std::uint8_t> payload);

struct WalLogWriterOptions {
    SyncMode sync = SyncMode::EveryRecord;
    std::uint32_t sync_every = 64;  // EveryN only; must not be 0
    std::uint64_t segment_target_bytes = 64ull << 20;
    WalRecordCheck check_record = nullptr;  // none: every payload is taken as it is
};

inline constexpr std::string_view kWalWriterLockFileName = kWriterLockFileName;

class WalLogWriter {
  public:
    // See above. Option errors: "order-manager log sync interval is zero".
    static LogResult<WalLogWriter> open(const std::string& root, WalLogWriterOptions options = {});

    // A moved-from writer is closed: it owns nothing and its end does nothing.
    WalLogWriter(WalLogWriter&& other) noexcept;
    // Closes this writer first (as its end would), then takes over `other`.
    WalLogWriter& operator=(WalLogWriter&& other) noexcept;
    WalLogWriter(const WalLogWriter&) = delete;
    WalLogWriter& operator=(const WalLogWriter&) = delete;
    // Closes the writer as close() does, with its policy's final sync, so that dropping a
    // writer never leaves its last records unsynced. A destructor cannot report: call close()
    // first to learn whether that sync succeeded.
    ~WalLogWriter();

    // Appends one record of `kind` (1..9) and returns its sequence once it is written (and
    // synced, when the policy syncs this record).
    LogResult<WalSequence> append(std::uint16_t kind, std::span<const std::uint8_t> payload);

    // fdatasyncs the current segment now.
    LogResult<void> sync();

    // Syncs the current segment if it holds unsynced records (unless Never), then releases the
    // file and the lock. Closing again does nothing and returns success; a failed writer
    // releases both and returns its error. A close whose sync fails fails the writer, releases
    // both all the same and returns that error (once: the writer is closed either way).
    LogResult<void> close();
    bool closed() const noexcept { return closed_; }

    // The sequence the next record gets.
    WalSequence next_sequence() const noexcept { return next_sequence_; }
    // The header checksum of the last record in the log (0 for an empty log): the next record's
    // link.
    std::uint64_t last_link() const noexcept { return last_link_; }
    // The last sequence in the log (0 for an empty log).
    WalSequence last_sequence() const noexcept { return last_sequence_; }
    // The highest sequence this writer knows to be durable (0 when none).
    WalSequence last_synced_sequence() const noexcept { return last_synced_; }
    WalSegmentId current_segment_id() const noexcept { return segment_id_; }
    // Bytes in the current segment.
    std::uint64_t current_segment_bytes() const noexcept { return segment_bytes_; }
    const std::string& root() const noexcept { return root_; }
    // The error that failed the writer, if one did.
    const std::optional<ExecutionError>& failure() const noexcept { return failure_; }

  private:
    WalLogWriter() = default;

    bool syncs() const noexcept {
        return SyncPolicy{options_.sync, options_.sync_every}.durable_segments(
            kOrderManagerLogLayout.never);
    }
    LogResult<void> refuse_if_unusable() const;
    LogResult<void> start_segment(WalSegmentId id);
    LogResult<void> rotate();
    LogResult<void> sync_current();
    Unexpected<ExecutionError> fail(std::string message);
    // Moves every member of `other` here and leaves `other` closed; this writer must be closed.
    void take(WalLogWriter& other) noexcept;

    fs::FileLock lock_;  // first member: released only after the segment file is closed
    std::string root_;
    WalLogWriterOptions options_;
    fs::File file_;
    WalSegmentId segment_id_ = 0;
    std::uint64_t segment_bytes_ = 0;
    WalSequence next_sequence_ = 1;
    WalSequence last_sequence_ = 0;
    bool sequence_exhausted_ = false;  // the last record carries the largest sequence
    std::uint64_t last_link_ = 0;
    WalSequence last_synced_ = 0;
    std::uint64_t unsynced_records_ = 0;  // in the current segment
    std::vector<std::uint8_t> buffer_;
    std::optional<ExecutionError> failure_;
    bool closed_ = false;
};

}  // namespace qx::exec
