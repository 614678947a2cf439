/*
 * Runs the writer's single consuming thread. loop receives commands in channel order. handle
 * appends each record to the segmented log or answers a flush or shutdown, and write_out pushes
 * the gathered frames to the file after each batch. Appended records wait in staged_ until
 * reconcile sees the log's written and synced sequences pass them; it then publishes written and
 * durable counts to the shared WriterState, and absorb_log_counters copies the log's own sync and
 * failure counts there. Any failure goes through fail, which counts everything not yet in the
 * file, or still queued, as abandoned; run always ends with finish.
 */
#include "persist/market_data_writer/worker.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <variant>

#include "persist/wal_frame.h"

namespace qx::persist::wal {
namespace {

constexpr unsigned kReceiveSpins = 32;
// Inside a run, queue slots and bytes are handed back once 64 are pending: when taken_records_ is
// 63, release_now is true, take raises it to 64 and all 64 are released together.
constexpr std::uint64_t kReleaseGroup = 64;
// Commands handled under one hold of the channel's receiving side.
constexpr std::size_t kRunLength = 256;

// Every kind other than BookUpdate is written as a trade frame.
std::uint16_t wal_kind(NormalizedMarketDataKind k) {
    return k == NormalizedMarketDataKind::BookUpdate ? kBookUpdateKind : kTradeKind;
}

}  // namespace

Worker::Worker(std::unique_ptr<SegmentedMarketDataWal> log, ChannelReceiver<WriterCommand> receiver,
               std::shared_ptr<WriterState> state)
    : log_(std::move(log)), receiver_(std::move(receiver)), state_(std::move(state)) {
    // Starting from the log's current counters and sequences keeps anything the log already holds
    // when the worker is built out of this writer's metrics.
    const LogCounters& c = log_->counters();
    seen_syncs_ = c.syncs;
    seen_sync_failures_ = c.sync_failures;
    seen_write_failures_ = c.write_failures;
    reconciled_written_ = log_->written_sequence();
    reconciled_synced_ = log_->synced_sequence();
}

void Worker::run() noexcept {
    try {
        loop();
    } catch (...) {
        // panicked is set before fail so shutdown can report Panicked; fail sits in its own try
        // because it may throw as well.
        state_->panicked.store(true);
        try {
            fail("market-data WAL worker panicked");
        } catch (...) {
        }
    }
    try {
        // finish is tried even after a panic; if it throws too, the two flags below still mark the
        // writer stopped for producers and shutdown.
        finish();
    } catch (...) {
        state_->accepting.store(false);
        state_->stopped.store(true);
    }
}

void Worker::loop() {
    for (;;) {
        auto command = receiver_.recv(kReceiveSpins);
        if (!command) {
            // Every sending side is gone: nothing more can arrive.
            (void)sync_wal();
            return;
        }
        // The first command after a wait gives its queue slot and bytes back at once; the ones
        // taken in a run behind it give theirs back in groups, which keeps the worker off the
        // counters producers are busy with.
        Step step = handle(*command, true);
        // Runs of up to 256 are pulled until the channel is empty (zero taken) or a command
        // returns something other than Continue, which also ends the current run through the
        // callback's false.
        while (step == Step::Continue) {
            const std::size_t taken = receiver_.try_recv_each(kRunLength, [&](WriterCommand& c) {
                step = handle(c, taken_records_ + 1 >= kReleaseGroup);
                return step == Step::Continue;
            });
            if (taken == 0) {
                break;
            }
        }
        if (step == Step::Fail) {
            // Outside the run: failing drains the channel.
            fail(failure_);
            return;
        }
        if (step == Step::Exit) {
            return;
        }
        // Reached only when the channel ran empty, so pending slots are given back and the
        // gathered frames are written out before the next wait. On failure write_out has already
        // called fail.
        release_taken();
        if (write_out() == Step::Exit) {
            return;
        }
    }
}

// A record is counted as taken before it is encoded, so an encoding or append failure still
// releases its slot and bytes later through release_taken.
Worker::Step Worker::handle(WriterCommand& command, bool release_now) {
    if (auto* n = std::get_if<NormalizedCommand>(&command)) {
        take(n->reserved_bytes);
        if (release_now) {
            release_taken();
        }
        const NormalizedMarketDataRecordInput r = n->record.input();
        // An unencodable record counts as one write failure and is abandoned, and the whole writer
        // fails.
        if (auto encodable = r.check_encodable(); !encodable) {
            add_saturating(state_->write_failures, 1);
            abandon(1, n->reserved_bytes);
            return failure(encodable.error().message());
        }
        const std::uint64_t size = r.encoded_size();
        // Both source sequences carry the record's own sequence; the callback encodes straight
        // into the space the log sets aside for size bytes.
        Result<std::uint64_t> seq = log_->append_record_in_place(
            wal_kind(r.kind), r.sequence, r.sequence, r.ts_exchange_ns, r.ts_recv_ns,
            static_cast<std::size_t>(size), [&r](std::uint8_t* out) { r.write_encoded(out); });
        return appended(seq, size, r.ts_recv_ns);
    }
    if (auto* a = std::get_if<AppendCommand>(&command)) {
        take(a->payload.size());
        if (release_now) {
            release_taken();
        }
        Result<std::uint64_t> seq =
            log_->append_record(a->kind, a->source_sequence_1, a->source_sequence_2,
                                a->ts_exchange_ns, a->ts_recv_ns, a->payload);
        return appended(seq, a->payload.size(), a->ts_recv_ns);
    }
    // Control commands hold no slot, but pending records are released before a sync that may take
    // a while.
    release_taken();
    if (auto* f = std::get_if<FlushCommand>(&command)) {
        ControlResult r = sync_wal();
        const bool ok = r.has_value();
        (void)f->reply.send(std::move(r));
        // A failed sync is replied to first and then stops the writer as a failure.
        return ok ? Step::Continue : failure("flush failed");
    }
    // The variant's only remaining alternative.
    auto& s = std::get<ShutdownCommand>(command);
    (void)s.reply.send(sync_wal());
    return Step::Exit;
}

Worker::Step Worker::appended(const Result<std::uint64_t>& seq, std::uint64_t bytes,
                              std::uint64_t ts_recv_ns) {
    // true asks absorb_log_counters to count one write failure if the log's counters do not
    // explain this refusal.
    if (!seq) {
        absorb_log_counters(true);
        // The record whose append failed is lost as far as anyone can rely on (even when its
        // frame reached the file before a failed sync), so it counts as abandoned.
        abandon(1, bytes);
        return failure(seq.error().message);
    }
    staged_.push_back(Staged{*seq, bytes, ts_recv_ns});
    // Most appends only gather the frame: no write, no sync, nothing to pass on.
    const LogCounters& c = log_->counters();
    // The cached values are compared first so absorb_log_counters and reconcile run only when this
    // append itself moved the log's counters or sequences.
    if (c.syncs != seen_syncs_ || c.sync_failures != seen_sync_failures_ ||
        c.write_failures != seen_write_failures_) {
        absorb_log_counters(false);
    }
    if (log_->written_sequence() != reconciled_written_ ||
        log_->synced_sequence() != reconciled_synced_) {
        reconcile();
    }
    return Step::Continue;
}

Worker::Step Worker::failure(std::string reason) {
    failure_ = std::move(reason);
    return Step::Fail;
}

// An empty buffer means nothing to write, and no counters or sequences change.
Worker::Step Worker::write_out() {
    if (log_->buffered_bytes() == 0) {
        return Step::Continue;
    }
    Status w = log_->write_buffered();
    absorb_log_counters(!w.has_value());
    if (!w) {
        fail(w.error().message);
        return Step::Exit;
    }
    reconcile();
    return Step::Continue;
}

// Counters and sequences are taken in even when the sync fails, so records that reached the file
// before the failure still count as written.
ControlResult Worker::sync_wal() {
    Status s = log_->sync();
    absorb_log_counters(!s.has_value());
    reconcile();
    if (!s) {
        state_->set_error(s.error().message);
        return Unexpected(MarketDataWriterControlError::persistence(s.error().message));
    }
    return {};
}

// Waiting until no admission is in progress ensures their commands are already in the channel when
// drain_abandoned empties it.
void Worker::fail(const std::string& reason) {
    release_taken();
    state_->set_error(reason);
    wait_for_admissions();
    // Whatever the log still holds in memory gets its chance to reach the file; what cannot is
    // abandoned together with everything still queued.
    if (log_->buffered_bytes() > 0) {
        (void)log_->write_buffered();
        absorb_log_counters(false);
    }
    // Records that this last write got into the file are counted as written before the rest of
    // staged_ is abandoned.
    reconcile();
    abandon_staged();
    drain_abandoned(reason);
}

void Worker::drain_abandoned(const std::string& reason) {
    // Queued records are counted as taken and abandoned; queued flush and shutdown requests are
    // answered with the failure's reason.
    while (auto command = receiver_.try_recv()) {
        if (auto* n = std::get_if<NormalizedCommand>(&*command)) {
            take(n->reserved_bytes);
            abandon(1, n->reserved_bytes);
        } else if (auto* a = std::get_if<AppendCommand>(&*command)) {
            take(a->payload.size());
            abandon(1, a->payload.size());
        } else if (auto* f = std::get_if<FlushCommand>(&*command)) {
            (void)f->reply.send(Unexpected(MarketDataWriterControlError::persistence(reason)));
        } else {
            auto& s = std::get<ShutdownCommand>(*command);
            (void)s.reply.send(Unexpected(MarketDataWriterControlError::persistence(reason)));
        }
    }
    release_taken();
}

void Worker::wait_for_admissions() const {
    while (state_->in_flight.load() != 0) {
        std::this_thread::yield();
    }
}

// Publishes differences since the last call. For example, with seen write failures at 2 and the
// log at 3, one is added; with false and nothing changed it returns at once.
void Worker::absorb_log_counters(bool count_unexplained_failure) {
    const LogCounters& now = log_->counters();
    if (!count_unexplained_failure && now.syncs == seen_syncs_ &&
        now.sync_failures == seen_sync_failures_ && now.write_failures == seen_write_failures_) {
        return;  // the common case: nothing new
    }
    WriterState& st = *state_;
    const std::uint64_t syncs = now.syncs - seen_syncs_;
    const std::uint64_t sync_failures = now.sync_failures - seen_sync_failures_;
    const std::uint64_t write_failures = now.write_failures - seen_write_failures_;
    if (syncs > 0) {
        add_saturating(st.syncs, syncs);
    }
    if (sync_failures > 0) {
        add_saturating(st.sync_failures, sync_failures);
    }
    if (write_failures > 0) {
        add_saturating(st.write_failures, write_failures);
    }
    if (count_unexplained_failure && sync_failures == 0 && write_failures == 0) {
        // A refusal of the log itself (a manifest failure, an exhausted sequence space, ...).
        add_saturating(st.write_failures, 1);
    }
    seen_syncs_ = now.syncs;
    seen_sync_failures_ = now.sync_failures;
    seen_write_failures_ = now.write_failures;
}

// staged_ holds records in append order, so the walk stops at the first one beyond written.
void Worker::reconcile() {
    const std::uint64_t written = log_->written_sequence();
    const std::uint64_t synced = log_->synced_sequence();
    if (written == reconciled_written_ && synced == reconciled_synced_) {
        // Records staged since the last look all lie beyond `written`: nothing changes.
        return;
    }
    reconciled_written_ = written;
    reconciled_synced_ = synced;
    std::uint64_t durable = last_durable_;
    // A record counted as written earlier becomes durable once synced catches up. Staged 5, 6, 7
    // with written 6 and synced 5 gives 2 records written and durable 5; a later call with synced
    // 6 and nothing new still raises durable to 6 here.
    if (last_written_ != 0 && last_written_ <= synced) {
        durable = last_written_;
    }
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    std::uint64_t latest_ts = 0;
    while (staged_head_ < staged_.size() && staged_[staged_head_].sequence <= written) {
        const Staged& s = staged_[staged_head_++];
        ++records;
        bytes += s.bytes;
        latest_ts = std::max(latest_ts, s.ts_recv_ns);
        last_written_ = s.sequence;
        if (s.sequence <= synced) {
            durable = s.sequence;
        }
    }
    // Storage is reset only when every staged record has been consumed, so the head index stays
    // valid.
    if (staged_head_ == staged_.size()) {
        staged_.clear();
        staged_head_ = 0;
    }
    WriterState& st = *state_;
    if (records > 0) {
        add_saturating(st.written_records, records);
        add_saturating(st.written_payload_bytes, bytes);
        raise_to(st.latest_written_ts_recv_ns, latest_ts);
        st.last_written_sequence.store(last_written_);
    }
    if (durable != last_durable_) {
        last_durable_ = durable;
        st.last_durable_sequence.store(durable);
    }
}

void Worker::abandon(std::uint64_t records, std::uint64_t bytes) {
    add_saturating(state_->abandoned_records, records);
    add_saturating(state_->abandoned_payload_bytes, bytes);
}

// Called once reconcile has consumed what reached the file, so every record from the head on is
// lost.
void Worker::abandon_staged() {
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = staged_head_; i < staged_.size(); ++i) {
        ++records;
        bytes += staged_[i].bytes;
    }
    staged_.clear();
    staged_head_ = 0;
    if (records > 0) {
        abandon(records, bytes);
    }
}

void Worker::take(std::uint64_t bytes) {
    ++taken_records_;
    taken_bytes_ += bytes;
}

// Hands the slots and bytes back to the shared counters that producers check before admitting.
void Worker::release_taken() {
    if (taken_records_ > 0) {
        state_->queue_depth.fetch_sub(taken_records_);
        state_->queued_payload_bytes.fetch_sub(taken_bytes_);
        taken_records_ = 0;
        taken_bytes_ = 0;
    }
}

// The log is released before accepting and stopped change, so a stopped writer no longer holds it.
void Worker::finish() {
    release_taken();
    abandon_staged();
    log_.reset();
    state_->accepting.store(false);
    state_->stopped.store(true);
}

}  // namespace qx::persist::wal
