/*
 * Starts and drives the background writer. start validates the configuration and opens the log,
 * then builds the channel, the shared state and the worker, and launches the worker thread. The
 * handle keeps the sending side and the state and gives producers copies of both. flush and
 * shutdown send a command carrying a one-shot reply that the worker answers in channel order.
 * Destroying the handle without shutdown closes its sender and detaches the thread.
 */
#include "persist/market_data_writer/writer.h"

#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/market_data_writer/worker.h"
#include "support/fs.h"
#include "support/one_shot_reply.h"
#include "support/thread_cancellation.h"
#include "support/thread_name.h"

namespace qx::persist::wal {

static_assert(kMaxQueueCapacity <= max_channel_capacity<WriterCommand>(),
              "the writer's queue ceiling must keep the channel within its storage limit");

Result<BoundedMarketDataWalWriter> BoundedMarketDataWalWriter::start(
    SegmentedMarketDataWalConfig log_config, BoundedMarketDataWriterConfig config) {
    if (config.queue_capacity == 0) {
        return Unexpected(Error::invalid_input("market-data WAL queue capacity is zero"));
    }
    if (config.queue_capacity > kMaxQueueCapacity) {
        return Unexpected(
            Error::invalid_input("market-data WAL queue capacity exceeds the maximum of " +
                                 std::to_string(kMaxQueueCapacity)));
    }
    if (config.queued_payload_capacity == 0) {
        return Unexpected(
            Error::invalid_input("market-data WAL queued payload byte capacity is zero"));
    }
    if (config.thread_name.empty()) {
        return Unexpected(Error::invalid_input("market-data WAL worker thread name is empty"));
    }
    Result<std::unique_ptr<SegmentedMarketDataWal>> log =
        SegmentedMarketDataWal::open(std::move(log_config));
    if (!log) {
        return Unexpected(log.error());
    }
    // Read before the log moves into the worker, so producers can check payload sizes without
    // touching the log.
    const std::uint64_t max_payload = (*log)->config().max_payload_bytes;
    try {
        auto channel = make_bounded_channel<WriterCommand>(config.queue_capacity);
        // A channel that could not be built is reported as out of memory.
        if (!channel) {
            return Unexpected(Error::os(fs::errno_text(ENOMEM)));
        }
        auto& [sender, receiver] = *channel;
        auto state = std::make_shared<WriterState>();
        auto worker = std::make_unique<Worker>(std::move(*log), std::move(receiver), state);
        // If the thread cannot start, the lambda and the worker inside it are destroyed and the
        // log with them, so nothing is left open.
        std::thread thread([worker = std::move(worker), name = config.thread_name]() {
            set_current_thread_name(name);
            refuse_thread_cancellation();
            worker->run();
        });
        return BoundedMarketDataWalWriter(std::move(sender), std::move(state), std::move(thread),
                                          config, max_payload);
    } catch (const std::system_error& e) {
        return Unexpected(Error::os(fs::errno_text(e.code().value())));
    } catch (const std::bad_alloc&) {
        return Unexpected(Error::os(fs::errno_text(ENOMEM)));
    }
}

BoundedMarketDataWalWriter::BoundedMarketDataWalWriter(ChannelSender<WriterCommand> sender,
                                                       std::shared_ptr<WriterState> state,
                                                       std::thread worker,
                                                       const BoundedMarketDataWriterConfig& config,
                                                       std::uint64_t max_payload_bytes)
    : sender_(std::move(sender)),
      state_(std::move(state)),
      worker_(std::move(worker)),
      thread_name_(config.thread_name),
      queue_capacity_(config.queue_capacity),
      queued_payload_capacity_(config.queued_payload_capacity),
      max_payload_bytes_(max_payload_bytes) {}

BoundedMarketDataWalWriter::~BoundedMarketDataWalWriter() {
    // state_ is empty in a moved-from handle.
    if (state_) {
        state_->accepting.store(false);
    }
    sender_.close();
    if (worker_.joinable()) {
        // The worker keeps running until every sender is gone, then syncs and exits.
        worker_.detach();
    }
}

MarketDataWalProducer BoundedMarketDataWalWriter::producer() const {
    return MarketDataWalProducer(sender_, state_, queue_capacity_, queued_payload_capacity_,
                                 max_payload_bytes_);
}

template <typename Command>
ControlResult BoundedMarketDataWalWriter::request() {
    // A closed sender, as after shutdown, means the worker can no longer be reached.
    if (!sender_) {
        return Unexpected(MarketDataWriterControlError::stopped());
    }
    auto [reply_sender, reply_receiver] = make_one_shot_reply<ControlResult>();
    WriterCommand command(std::in_place_type<Command>, Command{std::move(reply_sender)});
    if (!sender_.send(command)) {
        return Unexpected(MarketDataWriterControlError::stopped());
    }
    std::optional<ControlResult> reply = reply_receiver.recv();
    // No reply means the worker dropped the reply sender without answering.
    if (!reply) {
        return Unexpected(MarketDataWriterControlError::stopped());
    }
    return std::move(*reply);
}

ControlResult BoundedMarketDataWalWriter::flush() {
    return request<FlushCommand>();
}

ShutdownResult BoundedMarketDataWalWriter::shutdown() {
    if (!sender_) {
        return Unexpected(MarketDataWriterControlError::stopped());
    }
    // Admissions stop and in-progress ones finish before the Shutdown command is queued, so every
    // accepted record is ahead of it and covered by its final sync.
    state_->accepting.store(false);
    while (state_->in_flight.load() != 0) {
        std::this_thread::yield();
    }
    ControlResult reply = request<ShutdownCommand>();
    // After close, later flush and shutdown calls return Stopped.
    sender_.close();
    if (worker_.joinable()) {
        worker_.join();
    }
    if (!reply) {
        return Unexpected(reply.error());
    }
    // Checked only after a successful reply, since the thread has been joined and its flags are
    // final.
    if (state_->panicked.load()) {
        return Unexpected(MarketDataWriterControlError::panicked());
    }
    return state_->snapshot();
}

}  // namespace qx::persist::wal
