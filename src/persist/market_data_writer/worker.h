// The background writer's worker: the one thread that owns the segmented log. It receives
// commands in order, encodes records, appends them, answers flush and shutdown, and on the first
// persistence failure records the error, stops admissions, accounts for everything still queued
// as abandoned and exits. It never retries.
//
// While commands keep arriving the log gathers their frames and writes them in large pieces;
// whenever the channel runs empty the worker has the log write out what it gathered, so a quiet
// writer holds nothing back in memory. Records count as written once the file holds them.
//
// Commands queued behind the first one after a wait are handled in runs, where they lie in the
// channel, and each record is encoded straight into the log's write buffer: no copy of a
// command and no intermediate payload buffer per record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/market_data_writer/writer_command.h"
#include "persist/market_data_writer/writer_state.h"
#include "support/bounded_channel.h"

namespace qx::persist::wal {

class Worker {
  public:
    Worker(std::unique_ptr<SegmentedMarketDataWal> log, ChannelReceiver<WriterCommand> receiver,
           std::shared_ptr<WriterState> state);

    // The thread body; returns when the worker exits and never throws. An unexpected failure
    // inside (an exception) is treated like a persistence failure and marks the state panicked.
    void run() noexcept;

  private:
    // Fail: stop as after a persistence failure, with the reason in failure_.
    enum class Step { Continue, Exit, Fail };

    // A record appended to the log and not yet known to be in the file.
    struct Staged {
        std::uint64_t sequence = 0;
        std::uint64_t bytes = 0;
        std::uint64_t ts_recv_ns = 0;
    };

    void loop();
    // `release_now` gives the command's queue slot and bytes back before it is written.
    Step handle(WriterCommand& command, bool release_now);
    // Accounts for the outcome of appending one record of `bytes` payload bytes.
    Step appended(const Result<std::uint64_t>& sequence, std::uint64_t bytes,
                  std::uint64_t ts_recv_ns);
    Step failure(std::string reason);
    Step write_out();
    ControlResult sync_wal();
    void fail(const std::string& reason);
    void drain_abandoned(const std::string& reason);
    void wait_for_admissions() const;
    void absorb_log_counters(bool count_unexplained_failure);
    void reconcile();
    void abandon(std::uint64_t records, std::uint64_t bytes);
    void abandon_staged();
    // Records received but whose queue slot and bytes are not yet given back to producers.
    void take(std::uint64_t bytes);
    void release_taken();
    void finish();

    std::unique_ptr<SegmentedMarketDataWal> log_;
    ChannelReceiver<WriterCommand> receiver_;
    std::shared_ptr<WriterState> state_;
    std::vector<Staged> staged_;
    std::size_t staged_head_ = 0;
    std::uint64_t last_written_ = 0;
    std::uint64_t last_durable_ = 0;
    // The log's written and synced sequences as of the last reconcile.
    std::uint64_t reconciled_written_ = 0;
    std::uint64_t reconciled_synced_ = 0;
    // Log counters already reflected in the state.
    std::uint64_t seen_syncs_ = 0;
    std::uint64_t seen_sync_failures_ = 0;
    std::uint64_t seen_write_failures_ = 0;
    std::string failure_;  // the reason of a Step::Fail
    std::uint64_t taken_records_ = 0;
    std::uint64_t taken_bytes_ = 0;
};

}  // namespace qx::persist::wal
