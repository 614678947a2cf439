// The health, metrics and adapter status documents, and the market-data persistence one.
#include "adapters/adapter_descriptor.h"
#include "runtime/engine/engine_documents.h"
#include "runtime/engine/persistence_document.h"
#include "support/json_writer.h"

namespace qx {
namespace {

// Writes null for an absent value, so the key is always present.
void optional_str(JsonWriter& w, const std::optional<std::string>& v) {
    if (v) {
        w.string(*v);
    } else {
        w.null();
    }
}

void optional_u64(JsonWriter& w, const std::optional<std::uint64_t>& v) {
    if (v) {
        w.u64(*v);
    } else {
        w.null();
    }
}

// The five circuit-breaker members shared by the health and metrics documents.
void write_circuit_breaker_fields(JsonWriter& w, const CircuitBreakerState& b, bool open) {
    // The breaker counts as enabled whenever its failure threshold is nonzero. The open state is
    // passed in, because deciding it reads the clock.
    w.key("circuit_breaker_enabled").boolean(b.failure_threshold != 0);
    w.key("circuit_breaker_open").boolean(open);
    w.key("circuit_breaker_consecutive_failures").u64(b.consecutive_failures);
    w.key("circuit_breaker_opened_count").u64(b.opened_count);
    w.key("circuit_breaker_cooldown_ms").u64(b.cooldown_ms);
}

}  // namespace

namespace {

// Adapter health and the summary values derived from it when a document is built.
struct HealthView {
    // The adapter's health as it was read once for this document.
    MarketDataAdapterHealth adapter;
    bool breaker_open = false;
    // Healthy needs the engine started and the adapter connected, not degraded and with its
    // breaker closed.
    bool healthy = false;
    // Points at a string literal, so it outlives the view.
    std::string_view runtime_status;
};

// Whether market-data persistence reports itself degraded (never while none is set up).
bool persistence_degraded(const Engine& e) {
    // No persistence object means not degraded.
    const RuntimeMarketDataPersistence* p = e.market_data_persistence();
    return p != nullptr && p->health().degraded;
}

HealthView health_view(const Engine& e) {
    HealthView v;
    v.adapter = e.adapter().health();
    v.breaker_open = e.circuit_breaker_open();
    // Feed flags and persistence are not part of this check.
    v.healthy = e.started() && v.adapter.connected && !v.adapter.degraded && !v.breaker_open;
    // Reads "disconnected" unless the engine is started and the adapter is connected.
    v.runtime_status = "disconnected";
    if (e.started() && v.adapter.connected) {
        // The runtime status is stricter than healthy: it also goes "degraded" on a reconnecting
        // feed, any current quality flag or degraded persistence. A document can therefore say
        // healthy while the status reads "degraded".
        const bool degraded = v.adapter.degraded || e.external_feed().reconnecting() ||
                              e.current_flags() != 0 || v.breaker_open || persistence_degraded(e);
        v.runtime_status = degraded ? "degraded" : "healthy";
    }
    return v;
}

// The adapter counts, the runtime status and the external feed's switches, which the health
// and metrics documents both carry, in this order.
void write_status_and_feed_fields(JsonWriter& w, const Engine& e, bool healthy,
                                  std::string_view status) {
    // The engine has one adapter, so the healthy count is 0 or 1.
    w.key("adapter_total_count").u64(1);
    w.key("adapter_healthy_count").u64(healthy ? 1 : 0);
    w.key("runtime_health_status").string(status);
    w.key("external_feed_enabled").boolean(e.external_feed().external_feed_enabled());
    w.key("external_feed_reconnecting").boolean(e.external_feed().reconnecting());
    w.key("external_sequence_enforced").boolean(e.external_feed().enforce_sequence());
}

}  // namespace

void append_health_json(const Engine& e, std::string& out) {
    const HealthView v = health_view(e);
    const MarketDataAdapterHealth& health = v.adapter;
    const bool breaker_open = v.breaker_open;
    const bool healthy = v.healthy;
    const std::string_view status = v.runtime_status;
    // The reconnect state depends only on the connection, not on whether the engine started. A
    // reconnecting feed, a degraded adapter or an open breaker make it "degraded".
    std::string_view reconnect = "disconnected";
    if (health.connected) {
        reconnect = (e.external_feed().reconnecting() || health.degraded || breaker_open)
                        ? "degraded"
                        : "streaming";
    }
    // The writer appends into the caller's string rather than building its own.
    JsonWriter w(out);
    w.begin_object();
    w.key("health_seq").u64(e.health_seq());
    w.key("started").boolean(e.started());
    w.key("connected").boolean(health.connected);
    w.key("degraded").boolean(health.degraded);
    w.key("reconnect_state").string(reconnect);
    w.key("quality_flags").u64(e.current_flags());
    // The detail is embedded raw as JSON, next to the numeric flag value.
    w.key("quality_flags_detail").raw(quality_flags_detail_json(e.current_flags()));
    w.key("last_error");
    optional_str(w, health.last_error);
    w.key("protocol_info");
    optional_str(w, health.protocol_info);
    w.key("tracked_symbols").u64(e.counts().tracked);
    w.key("processed_events").u64(e.processed_events());
    write_status_and_feed_fields(w, e, healthy, status);
    w.key("external_last_ingest_ns");
    optional_u64(w, e.external_feed().last_external_event_ns());
    w.key("max_events_per_poll");
    optional_u64(w, e.max_events_per_poll());
    w.key("backpressure_dropped_events").u64(e.dropped_events());
    write_circuit_breaker_fields(w, e.circuit_breaker(), breaker_open);
    // The persistence document is embedded raw, in its disabled form when none is set up.
    w.key("market_data_persistence").raw(market_data_persistence_json(e));
    w.end_object();
}

std::string health_json(const Engine& e) {
    std::string out;
    append_health_json(e, out);
    return out;
}

std::string adapter_status_json(const Engine& e) {
    const HealthView v = health_view(e);
    const MarketDataAdapterHealth& health = v.adapter;
    const bool breaker_open = v.breaker_open;
    const bool healthy = v.healthy;
    const AdapterDescriptor descriptor = describe_adapter(e.config().adapter.provider);

    // Complete what the adapter leaves unknown from the configuration and its health.
    AdapterOperationalStatus status = e.adapter().operational_status();
    if (status.mode == AdapterMode::Unknown) {
        const auto& endpoint = e.config().adapter.endpoint;
        if (e.config().adapter.provider == ProviderKind::Mock) {
            status.mode = AdapterMode::Mock;
        } else if (!endpoint) {
            status.mode = AdapterMode::Unknown;
        } else if (endpoint->size() < 7) {
            status.mode = AdapterMode::Live;
        } else {
            status.mode = endpoint->starts_with("mock://") ? AdapterMode::Mock : AdapterMode::Live;
        }
    }
    // Only an Unknown connection state is derived: disconnected, reconnecting while degraded,
    // otherwise streaming.
    if (status.connection_state == AdapterConnectionState::Unknown) {
        status.connection_state = !health.connected
                                      ? AdapterConnectionState::Disconnected
                                      : (health.degraded ? AdapterConnectionState::Reconnecting
                                                         : AdapterConnectionState::Streaming);
    }
    // Only the endpoint and app name the adapter left empty are taken from the configuration.
    if (!status.endpoint_redacted) {
        status.with_endpoint(e.config().adapter.endpoint);
    }
    if (!status.app_name) {
        status.with_app_name(e.config().adapter.app_name);
    }

    JsonWriter w;
    w.begin_object();
    w.key("schema_version").u64(1);
    w.key("provider").string(provider_keyword(e.config().adapter.provider));
    w.key("provider_id").string(descriptor.provider_id);
    w.key("display_name").string(descriptor.display_name);
    w.key("feature");
    // A descriptor without a feature writes null.
    if (descriptor.feature) {
        w.string(*descriptor.feature);
    } else {
        w.null();
    }
    w.key("compiled").boolean(descriptor.compiled);
    w.key("quality").string(adapter_quality_text(descriptor.quality));
    w.key("started").boolean(e.started());
    w.key("connected").boolean(health.connected);
    w.key("degraded").boolean(health.degraded);
    w.key("healthy").boolean(healthy);
    w.key("last_error");
    optional_str(w, health.last_error);
    w.key("protocol_info");
    optional_str(w, health.protocol_info);
    w.key("health_seq").u64(e.health_seq());
    w.key("circuit_breaker_open").boolean(breaker_open);
    w.key("mode").string(adapter_mode_text(status.mode));
    w.key("connection_state").string(connection_state_text(status.connection_state));
    w.key("endpoint_redacted");
    optional_str(w, status.endpoint_redacted);
    w.key("app_name");
    optional_str(w, status.app_name);
    w.key("reconnect_attempt").u64(status.reconnect_attempt);
    w.key("subscription_count").u64(status.subscription_count);
    w.key("subscribed_symbols").begin_array();
    // One object per subscribed symbol, giving its venue and symbol.
    for (const SymbolId& s : status.subscribed_symbols) {
        w.begin_object().key("venue").string(s.venue).key("symbol").string(s.symbol).end_object();
    }
    w.end_array();
    w.key("queue_depth").u64(status.queue_depth);
    w.key("queue_capacity");
    optional_u64(w, status.queue_capacity);
    w.key("dropped_events").u64(status.dropped_events);
    w.key("gap_count").u64(status.gap_count);
    w.key("stale").boolean(status.stale);
    w.key("raw_capture_enabled").boolean(status.raw_capture_enabled);
    w.key("raw_capture_depth").u64(status.raw_capture_depth);
    w.key("raw_capture_capacity").u64(status.raw_capture_capacity);
    w.key("last_message_age_ms");
    optional_u64(w, status.last_message_age_ms);
    w.key("last_market_data_age_ms");
    optional_u64(w, status.last_market_data_age_ms);
    // The capabilities are embedded raw from the descriptor for the configured provider.
    w.key("capabilities")
        .raw(format_adapter_descriptor_json(descriptor, e.config().adapter.provider));
    w.end_object();
    return std::move(w).take();
}

// Builds its own health view, and the adapter status embedded below builds another, so the
// adapter's health is read twice per document.
std::string metrics_json(const Engine& e) {
    const HealthView v = health_view(e);
    const MarketDataAdapterHealth& health = v.adapter;
    const bool breaker_open = v.breaker_open;
    const bool healthy = v.healthy;
    const std::string_view status = v.runtime_status;
    JsonWriter w(2048);
    w.begin_object();
    w.key("instance_id").string(e.config().instance_id);
    w.key("started").boolean(e.started());
    w.key("processed_events").u64(e.processed_events());
    w.key("symbols").u64(e.counts().tracked);
    w.key("book_symbols").u64(e.counts().books);
    w.key("analytics_symbols").u64(e.counts().accumulators);
    w.key("signal_symbols").u64(e.counts().signals);
    w.key("persistence").boolean(e.has_rolling_store());
    w.key("persistence_write_failures").u64(e.store_write_failures());
    w.key("market_data_persistence").raw(market_data_persistence_json(e));
    w.key("health_seq").u64(e.health_seq());
    w.key("quality_flags").u64(e.current_flags());
    w.key("quality_flags_detail").raw(quality_flags_detail_json(e.current_flags()));
    w.key("adapter_connected").boolean(health.connected);
    w.key("adapter_degraded").boolean(health.degraded);
    w.key("adapter_last_error");
    optional_str(w, health.last_error);
    w.key("adapter_protocol_info");
    optional_str(w, health.protocol_info);
    write_status_and_feed_fields(w, e, healthy, status);
    w.key("external_stale_after_ms").u64(e.external_feed().stale_after_ms());
    w.key("external_last_ingest_ns");
    optional_u64(w, e.external_feed().last_external_event_ns());
    w.key("external_trade_sequence_symbols").u64(e.counts().trade_sequences);
    w.key("external_book_sequence_symbols").u64(e.counts().book_sequences);
    w.key("max_events_per_poll");
    optional_u64(w, e.max_events_per_poll());
    w.key("backpressure_dropped_events").u64(e.dropped_events());
    write_circuit_breaker_fields(w, e.circuit_breaker(), breaker_open);
    // The adapter status document becomes the single element of the adapters array.
    w.key("adapters").begin_array().raw(adapter_status_json(e)).end_array();
    w.end_object();
    return std::move(w).take();
}

// Hands the possibly-null persistence to the formatter, which produces the disabled form when it
// is absent.
std::string market_data_persistence_json(const Engine& e) {
    return format_runtime_market_data_persistence_json(e.market_data_persistence());
}

}  // namespace qx
