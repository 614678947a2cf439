// Engine construction, lifecycle, subscriptions, session reset and the host-push feed settings.
#include "runtime/engine/engine.h"

#include "adapters/adapter_factory.h"
#include "runtime/config/config_hash.h"
#include "runtime/config/config_validation.h"
#include "runtime/engine/audit_events.h"
#include "support/clock.h"
#include "support/fs.h"

namespace qx {

// Wraps the free function so now_ns can fall back to it when no Clock was supplied.
std::uint64_t Engine::unix_ts_nanos_() {
    return unix_ts_nanos();
}

// signal_ reads config_ after it is moved in, which works because config_ is declared first. poll_
// reads its per-poll limit and breaker settings from the environment once, here.
Engine::Engine(EngineConfig config, AuditLog audit, std::unique_ptr<MarketDataAdapter> adapter,
               std::unique_ptr<persist::RollingStore> store, Clock clock)
    : config_(std::move(config)),
      audit_(std::move(audit)),
      adapter_(std::move(adapter)),
      store_(std::move(store)),
      signal_(config_.signal_threshold),
      poll_(max_events_per_poll_from_env(), CircuitBreakerState::from_env()),
      clock_(std::move(clock)) {}

Engine::~Engine() = default;

RuntimeResult<std::unique_ptr<Engine>> Engine::build_default_engine(
    EngineConfig config, std::unique_ptr<MarketDataAdapter> adapter) {
    // Validation runs before any directory is made, so a rejected config leaves the file system
    // untouched.
    if (auto valid = validate_startup_config(config); !valid) {
        return Unexpected(valid.error());
    }
    std::unique_ptr<persist::RollingStore> store;
    // Without persistence, store stays null and has_rolling_store reports false.
    if (config.enable_persistence) {
        if (auto made = fs::create_dir_all(config.data_root); !made) {
            return Unexpected(RuntimeError::io(made.error()));
        }
        store = std::make_unique<persist::RollingStore>(
            config.data_root, persist::RetentionPolicy{config.data_retention_max_bytes,
                                                       config.data_retention_max_age_secs});
    }
    // Only the part before the last slash is created. Example: "logs/a/audit.log" creates
    // "logs/a"; a bare name or "/audit.log" (slash at 0) creates nothing.
    if (const auto slash = config.audit_log_path.rfind('/');
        slash != std::string::npos && slash > 0) {
        if (auto made = fs::create_dir_all(config.audit_log_path.substr(0, slash)); !made) {
            return Unexpected(RuntimeError::io(made.error()));
        }
    }
    AuditLog audit(config.audit_log_path, config.audit_redact_tokens, config.audit_max_bytes,
                   config.audit_max_files);
    // A caller-supplied adapter takes precedence over config.adapter.
    if (adapter == nullptr) {
        auto made = create_adapter(config.adapter);
        if (!made) {
            return Unexpected(RuntimeError::adapter(made.error().display()));
        }
        adapter = std::move(*made);
    }
    return build_with_adapter(std::move(config), std::move(audit), std::move(adapter),
                              std::move(store));
}

RuntimeResult<std::unique_ptr<Engine>> Engine::build_with_adapter(
    EngineConfig config, AuditLog audit, std::unique_ptr<MarketDataAdapter> adapter,
    std::unique_ptr<persist::RollingStore> store, Clock clock) {
    // Uses new because the constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Engine>(new Engine(std::move(config), std::move(audit),
                                              std::move(adapter), std::move(store),
                                              std::move(clock)));
}

RuntimeResult<> Engine::audit(std::string_view event, const AuditDetails& details) {
    return audit_.append(event, details);
}

// The config is moved out of loaded, but format and warning are still read afterwards.
RuntimeResult<std::unique_ptr<Engine>> Engine::create(ConfigLoadReport loaded) {
    auto engine = build_default_engine(std::move(loaded.config));
    if (!engine) {
        return engine;
    }
    if (loaded.warning) {
        if (auto recorded = (*engine)->audit(
                kAuditConfigLegacyFallback,
                audit_config_legacy_fallback_details(loaded.format, *loaded.warning));
            !recorded) {
            // The engine already built is dropped with this error return.
            return Unexpected(std::move(recorded.error()));
        }
    }
    return engine;
}

// started_ is set only after connect succeeds, so a failed connect leaves the engine stopped. The
// audit comes last, so its failure cannot undo the start.
RuntimeResult<> Engine::start() {
    if (auto connected = adapter_->connect(); !connected) {
        return Unexpected(RuntimeError::adapter(connected.error().display()));
    }
    started_ = true;
    update_health_state(0);
    return audit(kAuditEngineStarted,
                 audit_engine_started_details(config_.instance_id, config_hash(config_)));
}

void Engine::stop() {
    // The flag drops first so later calls see a stopped engine. Audit failures are ignored because
    // stop returns nothing.
    started_ = false;
    (void)audit(kAuditEngineStopping, audit_engine_stopping_details());
    // Drain: whatever the adapter still holds is discarded unprocessed.
    poll_.discard(*adapter_);
    // Health is recomputed with no quality flags.
    update_health_state(0);
    (void)audit(kAuditEngineStopped, audit_engine_stopped_details(processed_events_));
}

// The adapter acts first; if it refuses, nothing is logged. If the audit fails after the adapter
// accepted, the subscription stays and health is not updated.
RuntimeResult<> Engine::subscribe(const SubscribeReq& request) {
    if (auto done = adapter_->subscribe(request); !done) {
        return Unexpected(RuntimeError::adapter(done.error().display()));
    }
    if (auto logged =
            audit(kAuditSubscriptionAdded,
                  audit_subscription_added_details(request.symbol.view(), request.depth_levels));
        !logged) {
        return logged;
    }
    update_health_state(0);
    return {};
}

RuntimeResult<> Engine::unsubscribe_symbol(const SymbolId& symbol) {
    if (auto done = adapter_->unsubscribe(symbol); !done) {
        return Unexpected(RuntimeError::adapter(done.error().display()));
    }
    if (auto logged =
            audit(kAuditSubscriptionRemoved, audit_subscription_removed_details(symbol.view()));
        !logged) {
        return logged;
    }
    update_health_state(0);
    return {};
}

RuntimeResult<> Engine::reset_symbol_session(SymbolView symbol) {
    // Resets only an instrument that exists and has an accumulator; an unknown symbol still gets
    // the audit line. The signal is re-fed the reset snapshot, so the stored signal and the cached
    // explanation (with no blocked snapshot) match the fresh session.
    if (InstrumentState* state = find_mutable(symbol); state && state->accumulator) {
        state->accumulator->reset_session();
        signal_.on_analytics(state->accumulator->snapshot());
        // Goes through the reused scratch snapshot to avoid an allocation.
        signal_.snapshot_into(scratch_snapshot_);
        store_signal(*state, scratch_snapshot_);
        cache_signal_explanation(*state, nullptr);
    }
    if (auto logged = audit(kAuditSessionReset, audit_session_reset_details(symbol)); !logged) {
        return logged;
    }
    update_health_state(0);
    return {};
}

RuntimeResult<> Engine::set_clock(EngineClock clock) {
    // Choosing the clock already in use is accepted even after events.
    if (took_event_ && clock != config_.clock) {
        return Unexpected(RuntimeError::config("the clock cannot change once events were taken"));
    }
    config_.clock = clock;
    return {};
}

QualityFlags Engine::external_feed_flags() const {
    // The clock is read only when staleness is possible.
    return feed_.flags(feed_.needs_clock() ? now_ns() : 0);
}

RuntimeResult<> Engine::configure_external_feed(std::uint64_t stale_after_ms,
                                                bool enforce_sequence) {
    // Refused before start. The settings change before the audit, so a failed write leaves them
    // applied.
    if (!started_) {
        return Unexpected(RuntimeError::not_started());
    }
    feed_.configure(stale_after_ms, enforce_sequence);
    if (auto logged = audit(kAuditExternalFeedConfigured, audit_external_feed_configured_details(
                                                              stale_after_ms, enforce_sequence));
        !logged) {
        return logged;
    }
    // Health takes the feed's flags at once, so a new stale limit or sequence rule shows up
    // immediately.
    update_health_state(external_feed_flags());
    return {};
}

RuntimeResult<> Engine::external_health_tick() {
    if (!started_) {
        return Unexpected(RuntimeError::not_started());
    }
    // A tick only marks the feed used and re-reads its flags; no audit line is written.
    feed_.mark_used();
    update_health_state(external_feed_flags());
    return {};
}

RuntimeResult<> Engine::set_reconnecting(bool reconnecting) {
    if (!started_) {
        return Unexpected(RuntimeError::not_started());
    }
    // As in configure_external_feed, the state changes before the audit and stays changed if the
    // write fails.
    feed_.set_reconnecting(reconnecting);
    if (auto logged = audit(kAuditExternalFeedReconnecting,
                            audit_external_feed_reconnecting_details(reconnecting));
        !logged) {
        return logged;
    }
    update_health_state(external_feed_flags());
    return {};
}

}  // namespace qx
