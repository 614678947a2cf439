/*
 * Writes the order-manager log as a chain of records spread over segment files. open locks the
 * root, scans and verifies every existing segment, takes up the chain's sequence and link where
 * the scan ended, and starts a new segment one id above the last. append checks a record, frames
 * it behind its header, rotates to a new segment when the current one is full, and writes and
 * maybe syncs it. Any write, sync, rotation or explicit-sync error is stored in failure_, and
 * every later append and sync returns that error; close and the destructor do the policy's final
 * sync before releasing the file and then the lock.
 */
#include "execution_log/wal_log_writer.h"

#include <cstring>
#include <limits>
#include <utility>

#include "execution_log/segment_chain.h"
#include "support/segment_root_lock.h"

namespace qx::exec {
namespace {

// The largest sequence. A record that takes it sets sequence_exhausted_, and next_sequence_ stays
// where it is, so the counter never wraps to 0.
constexpr WalSequence kMaxSequence = std::numeric_limits<WalSequence>::max();

SyncPolicy policy_of(const WalLogWriterOptions& options) noexcept {
    return {options.sync, options.sync_every};
}

// Applies the same test as syncs(), but to bare options, because open needs the answer before any
// writer exists.
bool durable_segments(const WalLogWriterOptions& options) noexcept {
    return policy_of(options).durable_segments(kOrderManagerLogLayout.never);
}

}  // namespace

WalLogWriter::WalLogWriter(WalLogWriter&& other) noexcept {
    // take() needs this writer closed, and a writer built here has no file or lock to close.
    closed_ = true;  // owns nothing yet
    take(other);
}

WalLogWriter& WalLogWriter::operator=(WalLogWriter&& other) noexcept {
    if (this != &other) {
        // close() returns only a LogResult. It is wrapped so that a throw from building an error
        // text cannot escape a noexcept operator.
        try {
            (void)close();
        } catch (...) {
            // Only building an error text can throw; the members still release the file.
        }
        // The file and lock are emptied after close, so take() moves into empty members whatever
        // close left behind; closed_ = true meets take()'s precondition.
        file_ = fs::File();
        lock_ = fs::FileLock();
        closed_ = true;
        take(other);
    }
    return *this;
}

WalLogWriter::~WalLogWriter() {
    try {
        (void)close();
    } catch (...) {
        // As above: the members release the file and the lock on their own.
    }
}

// Copies every member, including failure_ and closed_, so a failed or closed writer moves over
// just as it was.
void WalLogWriter::take(WalLogWriter& other) noexcept {
    lock_ = std::move(other.lock_);
    root_ = std::move(other.root_);
    options_ = other.options_;
    file_ = std::move(other.file_);
    segment_id_ = other.segment_id_;
    segment_bytes_ = other.segment_bytes_;
    next_sequence_ = other.next_sequence_;
    last_sequence_ = other.last_sequence_;
    sequence_exhausted_ = other.sequence_exhausted_;
    last_link_ = other.last_link_;
    last_synced_ = other.last_synced_;
    unsynced_records_ = other.unsynced_records_;
    buffer_ = std::move(other.buffer_);
    failure_ = std::move(other.failure_);
    // A moved-from optional is still engaged, so it is reset to keep the failure with the new
    // owner only.
    other.failure_.reset();
    // The exchange leaves `other` closed, so its destructor and close() do nothing.
    closed_ = std::exchange(other.closed_, true);
}

LogResult<WalLogWriter> WalLogWriter::open(const std::string& root, WalLogWriterOptions options) {
    // Checked before anything is created, so a bad option leaves the disk untouched.
    if (policy_of(options).interval_is_zero()) {
        return log_failure("order-manager log sync interval is zero");
    }
    const bool durable = durable_segments(options);
    if (fs::Status made = make_segment_root(root, durable); !made) {
        return log_failure(std::move(made.error()));
    }
    // The lock comes before anything is read or written, so a second writer changes nothing.
    fs::Result<fs::FileLock> locked = lock_segment_root(root, kOrderManagerLogLayout);
    if (!locked) {
        return log_failure(std::move(locked.error()));
    }
    // The scan runs under the lock, so no other writer can change the segments between this scan
    // and the first append.
    LogResult<SegmentChainScan> chain = scan_segment_root(root);
    if (!chain) {
        return Unexpected(std::move(chain.error()));
    }
    // A damaged chain is refused with the scan's own message, so nothing is ever written after
    // damage.
    if (chain->failure) {
        return Unexpected(std::move(*chain->failure));
    }
    // An empty root starts at id 1; otherwise the new segment is one above the last listed id. A
    // nullopt here means the id space is used up.
    const std::optional<WalSegmentId> first =
        chain->ids.empty() ? std::optional<WalSegmentId>(1) : next_segment_id(chain->ids.back());
    if (!first) {
        return log_failure(segment_ids_exhausted_text(kOrderManagerLogLayout));
    }

    WalLogWriter writer;
    writer.lock_ = std::move(*locked);
    writer.root_ = root;
    writer.options_ = options;
    const SegmentScan& totals = chain->totals;
    // An empty log gives last 0, and next_sequence and next_link come from the scan. The first
    // appended record then continues the chain with no gap and the right link.
    writer.last_sequence_ = totals.last_sequence.value_or(0);
    writer.sequence_exhausted_ = totals.last_sequence == kMaxSequence;
    writer.next_sequence_ = totals.next_sequence;
    writer.last_link_ = totals.next_link;
    // Every writer syncs a segment before it leaves it, so only the last segment holding
    // records can hold records a crashed or failed writer left unsynced.
    if (durable && chain->last_segment_with_records) {
        if (fs::Status s = sync_segment_file(segment_path(root, *chain->last_segment_with_records));
            !s) {
            return log_failure(std::move(s.error()));
        }
        // After that sync, every record found in the root counts as durable.
        writer.last_synced_ = writer.last_sequence_;
    }
    // On failure the local writer is destroyed on return, and its destructor releases the lock
    // taken above.
    if (LogResult<void> started = writer.start_segment(*first); !started) {
        return Unexpected(std::move(started.error()));
    }
    return writer;
}

LogResult<void> WalLogWriter::start_segment(WalSegmentId id) {
    fs::File created;
    const fs::Status made = create_segment_file(root_, segment_file_name(id), syncs(), created);
    // A file whose directory entry could not be synced is still this writer's current one.
    if (created.is_open()) {
        file_ = std::move(created);
        segment_id_ = id;
        segment_bytes_ = 0;
        unsynced_records_ = 0;
    }
    if (!made) {
        return log_failure(made.error());
    }
    return {};
}

LogResult<void> WalLogWriter::refuse_if_unusable() const {
    // failure_ is checked before closed_, so a failed writer keeps returning its own error even
    // after close().
    if (failure_) {
        return Unexpected(*failure_);
    }
    if (closed_) {
        return log_failure("order-manager log writer is closed");
    }
    return {};
}

Unexpected<ExecutionError> WalLogWriter::fail(std::string message) {
    // Stores the error so that refuse_if_unusable returns it to every later append and sync.
    failure_ = ExecutionError::journal_error(std::move(message));
    return Unexpected(*failure_);
}

LogResult<void> WalLogWriter::sync_current() {
    if (fs::Status s = file_.sync_data(); !s) {
        return log_failure(std::move(s.error()));
    }
    // A data sync covers every record written so far, so the synced mark jumps to the last
    // sequence.
    last_synced_ = last_sequence_;
    unsynced_records_ = 0;
    return {};
}

LogResult<void> WalLogWriter::rotate() {
    const std::optional<WalSegmentId> next = next_segment_id(segment_id_);
    if (!next) {
        return fail(segment_ids_exhausted_text(kOrderManagerLogLayout));
    }
    // Leaving a segment synced is what lets open sync only the last segment that holds records.
    if (syncs() && unsynced_records_ > 0) {
        if (LogResult<void> s = sync_current(); !s) {
            return fail(std::move(s.error().detail));
        }
    }
    if (fs::Status c = file_.close(); !c) {
        return fail(std::move(c.error()));
    }
    // A rotation that fails partway still fails the writer, so no later append lands in a segment
    // the chain does not expect.
    if (LogResult<void> started = start_segment(*next); !started) {
        return fail(std::move(started.error().detail));
    }
    return {};
}

LogResult<WalSequence> WalLogWriter::append(std::uint16_t kind,
                                            std::span<const std::uint8_t> payload) {
    if (LogResult<void> usable = refuse_if_unusable(); !usable) {
        return Unexpected(std::move(usable.error()));
    }
    using Kind = ExecutionWalError::Kind;
    // These refusals come before any state changes, so the writer stays usable.
    if (kind < kWalMinKind || kind > kWalMaxKind) {
        return Unexpected(wal_error(ExecutionWalError::of(Kind::UnknownRecordKind, kind)));
    }
    // The header stores the payload length in 32 bits.
    constexpr std::uint64_t kMaxPayload = std::numeric_limits<std::uint32_t>::max();
    if (payload.size() > kMaxPayload) {
        return Unexpected(
            wal_error(ExecutionWalError::of(Kind::PayloadTooLarge, payload.size(), kMaxPayload)));
    }
    if (sequence_exhausted_) {
        return log_failure("order-manager log sequence space is exhausted");
    }

    // A record the chain scan would refuse must not reach the log: the next open would find
    // the root damaged and refuse it for good.
    if (options_.check_record != nullptr) {
        // Runs before framing and rotation, so a refused record leaves no trace, not even a new
        // segment.
        if (LogResult<void> checked = options_.check_record(kind, payload); !checked) {
            return Unexpected(std::move(checked.error()));
        }
    }

    // The header does not depend on the segment, so it is built before a possible rotation; the
    // link is the previous record's header checksum, even across segments.
    WalRecordHeader h;
    h.kind = kind;
    h.payload_len = static_cast<std::uint32_t>(payload.size());
    h.sequence = next_sequence_;
    h.prev_header_checksum = last_link_;
    h.payload_checksum = compute_payload_checksum(payload);
    h.header_checksum = compute_header_checksum(h);

    const std::uint64_t record_len = kWalHeaderLen + payload.size();
    if (segment_is_full(segment_bytes_, record_len, options_.segment_target_bytes)) {
        if (LogResult<void> r = rotate(); !r) {
            return Unexpected(std::move(r.error()));
        }
    }

    // The buffer is reused from record to record, and resize keeps its capacity.
    buffer_.resize(record_len);
    unsigned char header[kWalHeaderLen];
    encode_wal_header(h, header);
    std::memcpy(buffer_.data(), header, kWalHeaderLen);
    if (!payload.empty()) {
        std::memcpy(buffer_.data() + kWalHeaderLen, payload.data(), payload.size());
    }

    const std::uint64_t size_before = segment_bytes_;
    fs::Status written = file_.write_all(buffer_.data(), buffer_.size());
    // The count includes this record, so the policy decides whether the record being written is
    // the one due for a sync.
    const bool sync_now = policy_of(options_).due_after_record(unsynced_records_ + 1);
    if (written && sync_now) {
        written = file_.sync_data();
    }
    if (!written) {
        // Take back whatever part of the record reached the file, so the segment ends at a
        // record boundary. If even that fails the writer is failed all the same, and the next
        // open finds out what the file holds.
        (void)file_.set_len(size_before);
        return fail(std::move(written.error()));
    }

    // The chain state moves only after a successful write, so a failed append does not advance the
    // sequence.
    segment_bytes_ += record_len;
    last_sequence_ = h.sequence;
    last_link_ = h.header_checksum;
    if (h.sequence == kMaxSequence) {
        sequence_exhausted_ = true;
    } else {
        next_sequence_ = h.sequence + 1;
    }
    if (sync_now) {
        last_synced_ = h.sequence;
        unsynced_records_ = 0;
    } else {
        ++unsynced_records_;
    }
    return h.sequence;
}

LogResult<void> WalLogWriter::sync() {
    if (LogResult<void> usable = refuse_if_unusable(); !usable) {
        return usable;
    }
    if (LogResult<void> s = sync_current(); !s) {
        return fail(std::move(s.error().detail));
    }
    return {};
}

LogResult<void> WalLogWriter::close() {
    if (closed_) {
        return {};
    }
    LogResult<void> result;
    if (failure_) {
        result = Unexpected(*failure_);
    } else if (syncs() && unsynced_records_ > 0) {
        if (LogResult<void> s = sync_current(); !s) {
            result = fail(std::move(s.error().detail));
        }
    }
    // The file is always closed. A close error is reported only when nothing failed before it, so
    // the first error wins.
    if (fs::Status c = file_.close(); !c && result) {
        result = log_failure(std::move(c.error()));
    }
    // The lock is released only after the segment file is closed.
    lock_ = fs::FileLock();
    closed_ = true;
    return result;
}

}  // namespace qx::exec
