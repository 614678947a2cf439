// The runtime engine behind a qx_engine_t handle: one adapter, one book and one set of
// analytics per instrument, one signal module shared by all instruments, the audit log, the
// optional JSON-lines store, and the health and counter state its documents report.
//
// Every market event, pushed by the host or polled from the adapter, goes through
// process_event. The engine is single-threaded: callers must not use one engine from two
// threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "adapters/market_data_adapter.h"
#include "adapters/raw_event.h"
#include "persist/rolling_store.h"
#include "runtime/config/config_loader.h"
#include "runtime/config/engine_config.h"
#include "runtime/config/runtime_error.h"
#include "runtime/engine/analytics_config.h"
#include "runtime/engine/audit_log.h"
#include "runtime/engine/external_feed_monitor.h"
#include "runtime/engine/health_tracker.h"
#include "runtime/engine/instrument_state.h"
#include "runtime/engine/market_data_persistence.h"
#include "runtime/engine/market_data_wal_settings.h"
#include "runtime/engine/poll_loop.h"
#include "runtime/engine/quality_flags.h"
#include "signals/leaf_signals.h"
#include "signals/signal_explanation.h"

namespace qx {

class Engine {
  public:
    using Clock = std::function<std::uint64_t()>;

    // Validates the configuration, creates the data and audit directories, the JSON-lines store
    // (when persistence is enabled), the audit log and the adapter the configuration names
    // (unless `adapter` is given), and reads the poll limits from the environment. The engine
    // starts stopped.
    static RuntimeResult<std::unique_ptr<Engine>> build_default_engine(
        EngineConfig config, std::unique_ptr<MarketDataAdapter> adapter = nullptr);
    // build_default_engine on the loaded configuration. A file the strict reader rejected must
    // not load silently: when the report carries the legacy reader's warning, the engine's
    // first audit line ("config_legacy_fallback") says so, and an engine that cannot record it
    // is not handed out.
    static RuntimeResult<std::unique_ptr<Engine>> create(ConfigLoadReport loaded);

    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- lifecycle ----
    // Connects the adapter, marks the engine started, refreshes health and writes
    // "engine_started". A failed audit write is returned but the engine stays started.
    RuntimeResult<> start();
    // Marks the engine stopped and drains the adapter without processing anything.
    void stop();
    bool started() const noexcept { return started_; }

    // ---- host-push ingest ----
    RuntimeResult<> ingest_trade(const TradePrint& trade, QualityFlags host_flags);
    RuntimeResult<> ingest_book(const BookUpdate& update, QualityFlags host_flags);

    // ---- poll loop ----
    // One poll: breaker check, adapter drain, backpressure cut, pipeline, health update and the
    // "backpressure" audit line. A poll that dropped events ends in an error whose
    // is_backpressure() is true; its kept events were processed.
    RuntimeResult<> poll_once(QualityFlags flags);

    // ---- subscriptions, session, external feed ----
    RuntimeResult<> subscribe(const SubscribeReq& request);
    RuntimeResult<> unsubscribe_symbol(const SymbolId& symbol);
    RuntimeResult<> reset_symbol_session(SymbolView symbol);
    RuntimeResult<> configure_external_feed(std::uint64_t stale_after_ms, bool enforce_sequence);
    RuntimeResult<> external_health_tick();
    RuntimeResult<> set_reconnecting(bool reconnecting);

    // ---- configuration ----
    void set_analytics_config(const AnalyticsConfig& config) {
        analytics_config_ = sanitize_analytics_config(config);
    }
    const AnalyticsConfig& analytics_config() const noexcept { return analytics_config_; }
    const EngineConfig& config() const noexcept { return config_; }

    // ---- state read by callbacks and queries ----
    const std::vector<RawEvent>& event_batch() const noexcept { return batch_; }
    const InstrumentState* find(SymbolView symbol) const;
    std::uint64_t health_seq() const noexcept { return health_.seq(); }
    QualityFlags current_flags() const noexcept { return health_.flags(); }
    std::uint64_t processed_events() const noexcept { return processed_events_; }
    std::uint64_t dropped_events() const noexcept { return poll_.dropped_events(); }
    const CircuitBreakerState& circuit_breaker() const noexcept { return poll_.circuit_breaker(); }
    std::optional<std::uint64_t> max_events_per_poll() const noexcept {
        return poll_.max_events_per_poll();
    }
    const InstrumentCounts& counts() const noexcept { return counts_; }
    std::uint64_t tracked_symbol_count() const noexcept { return counts_.tracked; }
    bool has_rolling_store() const noexcept { return store_ != nullptr; }
    // Rows the JSON-lines store failed to write (saturating).
    std::uint64_t store_write_failures() const noexcept { return store_write_failures_; }
    const MarketDataAdapter& adapter() const noexcept { return *adapter_; }
    const AuditLog& audit_log() const noexcept { return audit_; }

    const ExternalFeedMonitor& external_feed() const noexcept { return feed_; }

    using InstrumentMap = std::unordered_map<SymbolId, InstrumentState, SymbolIdHash, SymbolIdEq>;
    const InstrumentMap& instruments() const noexcept { return instruments_; }
    // Whether the circuit breaker is open now (the clock is read only while it is open).
    bool circuit_breaker_open() const;

    // ---- market-data write-ahead log ----
    const RuntimeMarketDataPersistence* market_data_persistence() const noexcept {
        return persistence_.get();
    }
    // Starts a background writer with the settings and makes it the engine's persistence.
    // Refused while one is set up; the writer's error when it cannot start.
    MarketDataWalResult configure_market_data_wal(MarketDataWalSettings settings);
    // Flushes the writer. Refused without persistence or when it has no writer of its own.
    MarketDataWalResult flush_market_data_wal();
    // Shuts the writer down and removes the persistence (which is gone even when the shutdown
    // fails). Nothing to do without one.
    MarketDataWalResult shutdown_market_data_wal();

    // Host-push flags from the reconnecting state and the staleness of the last pushed event.
    QualityFlags external_feed_flags() const;

    // The engine's "now", in nanoseconds since the Unix epoch. On the system clock a reading of
    // the wall clock (0 before the epoch). On the event clock the receive time of the newest
    // event taken so far (pushed or polled, whether or not the pipeline accepted it; 0 before
    // the first): it moves only when an event arrives, and never back, so an event received
    // earlier than one before it leaves it where it is.
    std::uint64_t now_ns() const {
        if (config_.clock == EngineClock::Event) {
            return event_time_ns_;
        }
        return clock_ ? clock_() : unix_ts_nanos_();
    }
    EngineClock clock() const noexcept { return config_.clock; }
    // Chooses the clock. Refused once an event has been taken: the times already recorded
    // (the last pushed event, the pattern detectors' book times) would mix the two clocks.
    RuntimeResult<> set_clock(EngineClock clock);

    // Builds an engine around a given adapter and clock (the wall clock when empty), without
    // validation or directory creation.
    static RuntimeResult<std::unique_ptr<Engine>> build_with_adapter(
        EngineConfig config, AuditLog audit, std::unique_ptr<MarketDataAdapter> adapter,
        std::unique_ptr<persist::RollingStore> store, Clock clock = {});

  private:
    Engine(EngineConfig config, AuditLog audit, std::unique_ptr<MarketDataAdapter> adapter,
           std::unique_ptr<persist::RollingStore> store, Clock clock);

    // Stores the flags as current and bumps health_seq when the health fingerprint changed.
    void update_health_state(QualityFlags flags);
    // Queues the event for the write-ahead log under the persistence's failure policy.
    RuntimeResult<> persist_normalized_event(const RawEvent& event, QualityFlags flags);

    static std::uint64_t unix_ts_nanos_();

    InstrumentState& state_for(const SymbolId& symbol);
    InstrumentState* find_mutable(SymbolView symbol);

    // Makes the batch one event of the given kind (0 book update, 1 trade), reusing storage.
    template <std::size_t Kind, typename Event>
    const RawEvent& single_event_batch(const Event& event);
    RuntimeResult<> ingest(const RawEvent& event, const SymbolId& symbol, std::uint64_t sequence,
                           std::uint64_t ts_recv_ns, bool is_trade, QualityFlags host_flags);
    // The engine's "now" at the arrival of an event received at `ts_recv_ns`: on the event
    // clock that time moves it forward first. One reading of the wall clock otherwise.
    std::uint64_t now_at_event(std::uint64_t ts_recv_ns);
    QualityFlags external_sequence_flags(InstrumentState& state, std::uint64_t sequence,
                                         bool is_trade);
    RuntimeResult<> process_event(const RawEvent& event, QualityFlags flags,
                                  InstrumentState& state);
    RuntimeResult<> process_book(const BookUpdate& update, QualityFlags flags,
                                 InstrumentState& state);
    RuntimeResult<> process_trade(const TradePrint& trade, QualityFlags flags,
                                  InstrumentState& state);
    void cache_signal_explanation(InstrumentState& state, const SignalSnapshot* blocked);
    // The trackers' steps of the pipeline: after a book update is applied; for a trade of an
    // instrument with a book, before the accumulator takes it; after a trade's signal step.
    InstrumentTrackers& trackers_for(InstrumentState& state);
    void feed_book_trackers(const BookUpdate& update, InstrumentState& state);
    void feed_trade_trackers(const TradePrint& trade, InstrumentState& state);
    void feed_post_signal_trackers(InstrumentState& state);
    void store_signal(InstrumentState& state, const SignalSnapshot& snapshot);
    void note_created(InstrumentState& state, bool was_tracked);
    RuntimeResult<> audit(std::string_view event, const AuditDetails& details);
    // Appends the event to the JSON-lines store, if there is one; a failure is counted and
    // reported but never fails the pipeline.
    void store_book(const BookUpdate& update);
    void store_trade(const TradePrint& trade);
    void note_store_result(SymbolView symbol, std::string_view stream,
                           const persist::PersistStatus& result);

    EngineConfig config_;
    AuditLog audit_;
    std::unique_ptr<MarketDataAdapter> adapter_;
    std::unique_ptr<persist::RollingStore> store_;
    std::uint64_t store_write_failures_ = 0;
    std::uint64_t store_failed_rows_in_run_ = 0;  // rows lost since the last written one
    // Declared after the members the pipeline uses, so it is released (and its writer joined)
    // before them.
    std::unique_ptr<RuntimeMarketDataPersistence> persistence_;
    DeltaMomentumSignal signal_;
    AnalyticsConfig analytics_config_;

    ExternalFeedMonitor feed_;
    PollLoop poll_;
    HealthTracker health_;
    std::uint64_t processed_events_ = 0;
    bool started_ = false;

    std::vector<RawEvent> batch_;
    RawEvent spare_event_;  // storage of the other event kind for host-push batches
    InstrumentMap instruments_;
    // The instrument state_for found last (nullptr before the first event).
    const SymbolId* last_key_ = nullptr;
    InstrumentState* last_state_ = nullptr;
    // The engine's "now" for the event being processed, when its ingest or poll took one.
    std::optional<std::uint64_t> event_clock_ns_;
    // The event clock: the newest receive time taken, and whether any event was taken.
    std::uint64_t event_time_ns_ = 0;
    bool took_event_ = false;
    InstrumentCounts counts_;
    // Scratch reused on every trade so the pipeline does not allocate in steady state.
    SignalSnapshot scratch_snapshot_;
    Clock clock_;
};

}  // namespace qx
