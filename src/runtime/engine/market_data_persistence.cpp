/*
 * Wraps the write-ahead-log producer with a failure policy and reports its state. persist_event
 * turns each raw event into a normalized record and offers it to the producer. A refusal is
 * counted and its message kept, and the configured action decides whether the event fails,
 * processing goes on, or persistence switches off. trouble, blocks_market_data and blocks_trading
 * read those counters together with the producer's metrics, and health and to_json combine the
 * same sources into the reported values. The optional owned writer is flushed or shut down through
 * this class, and the destructor shuts it down if it is still held.
 */
#include "runtime/engine/market_data_persistence.h"

#include <limits>

#include "persist/normalized_codec/normalized_record.h"
#include "runtime/engine/persistence_document.h"
#include "support/json_writer.h"
#include "support/saturating.h"

namespace qx {

// MarkDegraded breaks out to the fallback return, so both it and any value outside the listed
// cases are named mark_degraded.
std::string_view failure_action_name(MarketDataFailureAction action) noexcept {
    switch (action) {
        case MarketDataFailureAction::StopMarketData:
            return "stop_market_data";
        case MarketDataFailureAction::StopTrading:
            return "stop_trading";
        case MarketDataFailureAction::FailProcess:
            return "fail_process";
        case MarketDataFailureAction::MemoryOnly:
            return "memory_only";
        case MarketDataFailureAction::MarkDegraded:
            break;
    }
    return "mark_degraded";
}

RuntimeMarketDataPersistence::RuntimeMarketDataPersistence(
    persist::wal::MarketDataWalProducer producer,
    std::optional<persist::wal::BoundedMarketDataWalWriter> writer, MarketDataFailureAction action)
    : producer_(std::move(producer)), writer_(std::move(writer)), action_(action) {}

RuntimeMarketDataPersistence::~RuntimeMarketDataPersistence() {
    if (writer_) {
        (void)writer_->shutdown();
    }
}

RuntimeResult<> RuntimeMarketDataPersistence::persist_event(const RawEvent& event,
                                                            std::uint32_t quality_flags) {
    // After a switch to memory-only, nothing more is offered to the producer and every event
    // succeeds.
    if (memory_only_) {
        return {};
    }
    // Anything that is not a trade is treated as a book update, and the quality flags travel with
    // the record.
    persist::NormalizedMarketDataRecord record =
        event.is_trade()
            ? persist::NormalizedMarketDataRecord::from_trade(*event.as_trade(), quality_flags)
            : persist::NormalizedMarketDataRecord::from_book_update(*event.as_book(),
                                                                    quality_flags);
    auto admitted = producer_.try_append_normalized_owned(std::move(record));
    if (admitted) {
        return {};
    }
    const std::string message = admitted.error().message();
    // The counter saturates instead of wrapping, and any non-zero count keeps trouble() true for
    // the rest of the object's life.
    rejected_records_ = sat_add(rejected_records_, std::uint64_t{1});
    last_error_ = message;
    // Remembered so that health() can prefer the writer's own error over a refusal that only
    // reports that the writer stopped.
    last_error_is_stop_ = admitted.error().kind == persist::wal::TryErrorKind::Stopped;
    switch (action_) {
        case MarketDataFailureAction::StopMarketData:
            // Only this event fails here. blocks_market_data() also turns true and stays true,
            // because the rejected count never decreases.
            return Unexpected(
                RuntimeError::io("market-data persistence stopped event processing: " + message));
        case MarketDataFailureAction::FailProcess:
            return Unexpected(RuntimeError::io(
                "market-data persistence fail-closed policy triggered: " + message));
        // The refused event itself still succeeds. From now on persist_event returns early, and
        // health reports persistence as disabled.
        case MarketDataFailureAction::MemoryOnly:
            memory_only_ = true;
            return {};
        // Both let processing go on; StopTrading differs only through blocks_trading().
        case MarketDataFailureAction::MarkDegraded:
        case MarketDataFailureAction::StopTrading:
            break;
    }
    return {};
}

bool RuntimeMarketDataPersistence::trouble() const {
    if (rejected_records_ > 0 || memory_only_) {
        return true;
    }
    // Trouble can also come without any refusal of our own, for example when the writer has
    // degraded or abandoned queued records.
    const persist::wal::MarketDataWalWriterMetrics m = producer_.metrics();
    return m.degraded || m.stopped || m.abandoned_records > 0;
}

bool RuntimeMarketDataPersistence::blocks_market_data() const {
    return (action_ == MarketDataFailureAction::StopMarketData ||
            action_ == MarketDataFailureAction::FailProcess) &&
           trouble();
}

// MarkDegraded and MemoryOnly never block trading, whatever trouble() says.
bool RuntimeMarketDataPersistence::blocks_trading() const {
    return (action_ == MarketDataFailureAction::StopMarketData ||
            action_ == MarketDataFailureAction::StopTrading ||
            action_ == MarketDataFailureAction::FailProcess) &&
           trouble();
}

MarketDataPersistenceHealth RuntimeMarketDataPersistence::health() const {
    const persist::wal::MarketDataWalWriterMetrics m = producer_.metrics();
    MarketDataPersistenceHealth h;
    // A refusal because the writer stopped is a consequence; the writer's own error, when it has
    // one, names the cause.
    std::optional<std::string> writer_error = producer_.last_error();
    // Example: a refusal of kind Stopped, with the writer reporting its own error, yields the
    // writer's error. A refusal of any other kind keeps the persistence's message.
    h.last_error = last_error_ && !(last_error_is_stop_ && writer_error) ? last_error_
                                                                         : std::move(writer_error);
    // Memory-only with no error from either source still gets a message, so the health shows why
    // it is degraded.
    if (!h.last_error && memory_only_) {
        h.last_error = "market-data persistence switched to memory-only retention";
    }
    // Each subtraction saturates at zero: accepted 100, written 90 and abandoned 15 give 10, then
    // 0, rather than a wrapped value.
    h.records_lag = sat_sub(sat_sub(m.accepted_records, m.written_records), m.abandoned_records);
    h.event_time_lag_ns = m.event_time_lag_ns;
    h.queued_payload_bytes = m.queued_payload_bytes;
    h.lost_records = sat_add(rejected_records_, m.abandoned_records);
    h.write_failures = m.write_failures;
    h.sync_failures = m.sync_failures;
    // Clamped to the 32-bit field, so a depth above UINT32_MAX is reported as UINT32_MAX.
    h.queue_depth = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(m.queue_depth, std::numeric_limits<std::uint32_t>::max()));
    h.enabled = !memory_only_;
    h.degraded = h.lost_records > 0 || m.degraded || m.stopped || memory_only_;
    return h;
}

std::string RuntimeMarketDataPersistence::to_json() const {
    const persist::wal::MarketDataWalWriterMetrics m = producer_.metrics();
    const MarketDataPersistenceHealth h = health();
    // An absent sequence and a sequence of 0 both print as null.
    const auto optional_sequence = [](JsonWriter& w, const std::optional<std::uint64_t>& v) {
        if (v && *v != 0) {
            w.u64(*v);
        } else {
            w.null();
        }
    };
    JsonWriter w(768);
    w.begin_object();
    w.key("schema_version").u64(1);
    w.key("mode").string("bounded_async");
    w.key("enabled").boolean(h.enabled);
    w.key("degraded").boolean(h.degraded);
    w.key("memory_only").boolean(memory_only_);
    w.key("failure_action").string(failure_action_name(action_));
    w.key("blocks_trading").boolean(blocks_trading());
    w.key("accepted_records").u64(m.accepted_records);
    w.key("written_records").u64(m.written_records);
    w.key("abandoned_records").u64(m.abandoned_records);
    w.key("records_lag").u64(h.records_lag);
    w.key("event_time_lag_ns").u64(h.event_time_lag_ns);
    w.key("latest_accepted_ts_recv_ns").u64(m.latest_accepted_ts_recv_ns);
    w.key("latest_written_ts_recv_ns").u64(m.latest_written_ts_recv_ns);
    w.key("queue_depth").u64(m.queue_depth);
    w.key("queue_capacity").u64(producer_.queue_capacity());
    w.key("queue_high_watermark").u64(m.queue_high_watermark);
    w.key("queued_payload_bytes").u64(m.queued_payload_bytes);
    w.key("queued_payload_capacity").u64(producer_.queued_payload_capacity());
    w.key("queued_payload_high_watermark").u64(m.queued_payload_high_watermark);
    w.key("rejected_records").u64(rejected_records_);
    w.key("write_failures").u64(m.write_failures);
    w.key("sync_failures").u64(m.sync_failures);
    w.key("last_written_sequence");
    optional_sequence(w, m.last_written_sequence);
    w.key("last_durable_sequence");
    optional_sequence(w, m.last_durable_sequence);
    // Uses health()'s choice of error, so the document and the health value report the same text.
    w.key("last_error");
    if (h.last_error) {
        w.string(*h.last_error);
    } else {
        w.null();
    }
    w.end_object();
    return std::move(w).take();
}

persist::wal::ControlResult RuntimeMarketDataPersistence::flush() {
    // Without a writer, whether it was never owned or shutdown_writer already ran, flush reports
    // the stopped control error.
    if (!writer_) {
        return Unexpected(persist::wal::MarketDataWriterControlError::stopped());
    }
    return writer_->flush();
}

persist::wal::ShutdownResult RuntimeMarketDataPersistence::shutdown_writer() {
    if (!writer_) {
        return Unexpected(persist::wal::MarketDataWriterControlError::stopped());
    }
    // Dropping the writer after shutdown makes a second call return the stopped error and keeps
    // the destructor from shutting it down again.
    persist::wal::ShutdownResult result = writer_->shutdown();
    writer_.reset();
    return result;
}

std::string format_runtime_market_data_persistence_json(
    const RuntimeMarketDataPersistence* persistence) {
    // A null persistence yields the fixed disabled document rather than an empty string.
    return persistence == nullptr ? disabled_market_data_persistence_json()
                                  : persistence->to_json();
}

}  // namespace qx
