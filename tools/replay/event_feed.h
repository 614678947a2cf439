// Where qx-replay takes its events from: the inputs opened as streams, read in receive-time
// order in batches.
//
// Streaming (the default): a reader thread merges the streams (replay/event_merge.h) and hands
// batches of events over a small queue, so reading and parsing run beside the engine and
// memory stays bounded whatever the size of the inputs: a few batches, and per file being read
// one read buffer and one reorder window (about 130 KiB). However many files there are, they
// share the few descriptors of the context's file pool (replay/file_pool.h).
//
// In memory (--in-memory): every event of every input is read first, one file after another,
// then sorted by receive time (stable: equal times keep input order, as the merge does).
// Inputs in any order are replayed correctly, at the cost of memory in proportion to their
// size.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "replay/csv_mapping.h"
#include "replay/event_stream.h"
#include "replay/input.h"
#include "replay/lobster_stream.h"
#include "support/bounded_channel.h"

namespace replay {

// Events handed over at once.
inline constexpr std::size_t kBatchEvents = 4096;

struct EventBatch {
    std::vector<ReplayEvent> events;
    // Instruments first seen since the previous batch, in index order (venue and symbol only;
    // their counts are in the Input once reading ended).
    std::vector<Instrument> new_instruments;
};

class EventFeed {
  public:
    // `input` collects instruments, bad rows and warnings; it belongs to the reader until
    // next() has returned null.
    EventFeed(Input& input, const ReadRules& rules);
    ~EventFeed();  // stops the reader thread if it still runs
    EventFeed(const EventFeed&) = delete;
    EventFeed& operator=(const EventFeed&) = delete;

    // Opens one input: a store directory, a combined .jsonl file or a write-ahead-log root.
    // Inputs are merged in the order they are opened. False with error() set when it cannot be
    // read.
    bool open(const std::string& path);
    // Opens a CSV file of `kind` read with `mapping` (replay/csv_stream.h).
    bool open_csv(const std::string& path, CsvKind kind, const CsvMapping& mapping);
    // Opens the LOBSTER pair `path` belongs to (replay/lobster_stream.h).
    bool open_lobster(const std::string& path, const LobsterSettings& settings);

    enum class Mode { Streaming, InMemory };
    // Starts reading. In memory, everything is read here; false with error() set when that
    // failed.
    bool start(Mode mode);

    // The next batch, valid until the next call; null once every event was handed out or
    // reading failed (error() tells which).
    const EventBatch* next();

    // Why reading stopped before the end; set once next() returned null (or open or start
    // returned false).
    const std::optional<ReadError>& error() const { return context_.error; }
    // How far reading got, from 0 to 1.
    double progress() const;
    // Bytes of the inputs read so far (by the reader thread; all of them once in memory), and
    // the bytes of all inputs.
    std::uint64_t bytes_read() const { return bytes_read_.load(std::memory_order_relaxed); }
    std::uint64_t total_bytes() const { return total_bytes_; }

  private:
    void read_all_in_order();
    std::unique_ptr<EventBatch> take_free_batch();
    void add_new_instruments(EventBatch& batch);
    bool opened(std::unique_ptr<EventStream> stream);

    Input& input_;
    ReadContext context_;
    Streams streams_;
    std::uint64_t total_bytes_ = 0;
    std::size_t instruments_sent_ = 0;
    std::unique_ptr<EventBatch> current_;

    // Streaming: full batches to the engine's thread, spent ones back to the reader.
    std::optional<qx::ChannelEnds<std::unique_ptr<EventBatch>>> full_;
    std::optional<qx::ChannelEnds<std::unique_ptr<EventBatch>>> free_;
    std::thread reader_;
    std::atomic<std::uint64_t> bytes_read_{0};

    // In memory: every event, sorted, handed out in slices.
    std::vector<ReplayEvent> all_;
    std::size_t handed_ = 0;
    bool first_batch_ = true;
    bool in_memory_ = false;
};

}  // namespace replay
