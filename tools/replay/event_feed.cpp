/*
 * Reads the replay's inputs and hands their events to the caller in batches, in one of two modes.
 * The streams are opened first and their byte sizes summed for progress. start then either drains
 * and sorts everything into all_, or launches a reader thread. In streaming mode, batches
 * circulate through two bounded channels: the reader takes an empty batch from free_, fills it
 * from the merge and sends it on full_, and next() gives the previous batch back to free_ before
 * receiving another.
 */
#include "replay/event_feed.h"

#include <algorithm>
#include <utility>

#include "replay/csv_stream.h"
#include "replay/event_merge.h"
#include "replay/jsonl_input.h"
#include "replay/wal_input.h"
#include "support/thread_name.h"

namespace replay {
namespace {

// Batches in flight between the reader and the engine's thread.
constexpr std::size_t kBatchesInFlight = 4;

}  // namespace

EventFeed::EventFeed(Input& input, const ReadRules& rules)
    : input_(input), context_{input, rules, 0, 0, std::nullopt} {}

// Closing the two ends the reader may block on makes its recv or send return, so join cannot hang.
// The thread is joinable only in streaming mode, where both channels exist.
EventFeed::~EventFeed() {
    if (reader_.joinable()) {
        full_->receiver.close();  // a reader waiting to hand a batch over gives up
        free_->sender.close();
        reader_.join();
    }
}

bool EventFeed::open(const std::string& path) {
    const std::size_t first = streams_.size();
    // A WAL root or JSON-lines input may add several streams, so the sizes are summed from the
    // first new index on, whatever the result.
    const bool ok = is_wal_root(path) ? open_wal_input(path, context_, streams_)
                                      : open_jsonl_input(path, context_, streams_);
    for (std::size_t i = first; i < streams_.size(); ++i) {
        total_bytes_ += streams_[i]->size_bytes();
    }
    return ok;
}

bool EventFeed::opened(std::unique_ptr<EventStream> stream) {
    if (!stream) {
        return false;
    }
    total_bytes_ += stream->size_bytes();
    streams_.push_back(std::move(stream));
    return true;
}

bool EventFeed::open_csv(const std::string& path, CsvKind kind, const CsvMapping& mapping) {
    return opened(CsvStream::open(context_, path, kind, mapping));
}

bool EventFeed::open_lobster(const std::string& path, const LobsterSettings& settings) {
    return opened(LobsterStream::open(context_, path, settings));
}

void EventFeed::add_new_instruments(EventBatch& batch) {
    batch.new_instruments.clear();
    // instruments_sent_ counts the instruments already reported, so each batch carries only those
    // appended to the Input since the previous batch.
    for (; instruments_sent_ < input_.instruments.size(); ++instruments_sent_) {
        const Instrument& inst = input_.instruments[instruments_sent_];
        batch.new_instruments.push_back({inst.venue, inst.symbol, 0, 0});
    }
}

std::unique_ptr<EventBatch> EventFeed::take_free_batch() {
    auto got = free_->receiver.recv();
    return got ? std::move(*got) : nullptr;
}

// The reader thread: merges the streams into batches until the end or a failure.
void EventFeed::read_all_in_order() {
    qx::set_current_thread_name("qx-replay-read");
    EventMerge merge(streams_, context_);
    bool more = merge.start();
    while (more) {
        std::unique_ptr<EventBatch> batch = take_free_batch();
        if (!batch) {
            return;  // the engine's side stopped
        }
        // The storage is kept from batch to batch (reserved once), so filling costs no
        // allocation and no clearing of slots that are then overwritten.
        batch->events.clear();
        ReplayEvent e;
        // The size test comes first so that no event is pulled from the merge into a full batch,
        // where it would be lost. On failure the partial batch is still sent, and the closed
        // channel then ends next().
        while (batch->events.size() < kBatchEvents && (more = merge.next(e))) {
            batch->events.push_back(e);
        }
        add_new_instruments(*batch);
        bytes_read_.store(context_.bytes_read, std::memory_order_relaxed);
        if (!full_->sender.send(batch)) {
            return;
        }
    }
    full_->sender.close();
}

bool EventFeed::start(Mode mode) {
    if (mode == Mode::InMemory) {
        in_memory_ = true;
        for (const auto& stream : streams_) {
            if (!stream->drain(all_)) {
                return false;
            }
        }
        bytes_read_.store(context_.bytes_read, std::memory_order_relaxed);
        streams_.clear();  // every file is read: close them
        std::stable_sort(all_.begin(), all_.end(), [](const ReplayEvent& a, const ReplayEvent& b) {
            return a.ts_recv_ns < b.ts_recv_ns;
        });
        current_ = std::make_unique<EventBatch>();
        return true;
    }
    full_ = qx::make_bounded_channel<std::unique_ptr<EventBatch>>(kBatchesInFlight);
    free_ = qx::make_bounded_channel<std::unique_ptr<EventBatch>>(kBatchesInFlight + 1);
    if (!full_ || !free_) {
        context_.error = ReadError{ReadFailure::Unreadable, "cannot set up the reader's queue"};
        return false;
    }
    // At most these four batches sit in free_, whose capacity is five, so try_send in next()
    // always finds room.
    for (std::size_t i = 0; i < kBatchesInFlight; ++i) {
        auto batch = std::make_unique<EventBatch>();
        batch->events.reserve(kBatchEvents);
        (void)free_->sender.try_send(batch);
    }
    reader_ = std::thread([this] { read_all_in_order(); });
    return true;
}

const EventBatch* EventFeed::next() {
    if (in_memory_) {
        // first_batch_ gives an empty input one batch, so its instruments are still reported. With
        // 10000 events, calls return 4096, 4096 and 1808 events, then null.
        if (handed_ == all_.size() && !first_batch_) {
            return nullptr;
        }
        first_batch_ = false;  // an empty input still gives one batch, with the instruments
        const std::size_t n = std::min(kBatchEvents, all_.size() - handed_);
        current_->events.assign(all_.begin() + static_cast<std::ptrdiff_t>(handed_),
                                all_.begin() + static_cast<std::ptrdiff_t>(handed_ + n));
        handed_ += n;
        add_new_instruments(*current_);
        return current_.get();
    }
    // The batch handed out last time goes back to the reader, so a returned pointer is valid only
    // until the following call.
    if (current_) {
        (void)free_->sender.try_send(current_);  // room is always there: one slot per batch
        current_.reset();
    }
    if (!reader_.joinable()) {
        return nullptr;
    }
    auto got = full_->receiver.recv();
    if (!got) {
        reader_.join();  // the reader ended: its context and the input are ours now
        return nullptr;
    }
    current_ = std::move(*got);
    return current_.get();
}

double EventFeed::progress() const {
    if (in_memory_) {
        return all_.empty() ? 1.0 : static_cast<double>(handed_) / static_cast<double>(all_.size());
    }
    // Streaming progress is bytes read over total bytes, clamped to 1; with no bytes at all it
    // stays 0.
    if (total_bytes_ == 0) {
        return 0.0;
    }
    return std::min(1.0, static_cast<double>(bytes_read_.load(std::memory_order_relaxed)) /
                             static_cast<double>(total_bytes_));
}

}  // namespace replay
