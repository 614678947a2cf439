/*
 * Decides when the engine's health sequence moves. update compares the current inputs with the
 * fingerprint stored by the last record, field by field, without building a new fingerprint. Only
 * on a difference, or on the first update, does record build and store a fresh fingerprint and
 * advance the counter. unchanged must test exactly the fields that fingerprint copies; otherwise a
 * change would go unnoticed, or the sequence would move when nothing changed.
 */
#include "runtime/engine/health_tracker.h"

#include <string>
#include <string_view>

namespace qx {
namespace {

// Copies every value that unchanged compares, and turns absent adapter texts into empty strings.
// Without persistence, the persistence fields keep their defaults.
HealthFingerprint fingerprint(QualityFlags flags, const HealthInputs& in) {
    const MarketDataAdapterHealth health = in.adapter.health();
    HealthFingerprint f;
    f.started = in.started;
    f.connected = health.connected;
    f.degraded = health.degraded;
    f.flags = flags;
    f.last_error = health.last_error.value_or(std::string());
    f.protocol_info = health.protocol_info.value_or(std::string());
    f.dropped_events = in.dropped_events;
    f.breaker_open = in.breaker_open;
    f.consecutive_failures = in.breaker.consecutive_failures;
    f.opened_count = in.breaker.opened_count;
    if (in.persistence != nullptr) {
        const MarketDataPersistenceHealth h = in.persistence->health();
        f.persistence_enabled = h.enabled;
        f.persistence_degraded = h.degraded;
        f.persistence_lost_records = h.lost_records;
        f.persistence_last_error = h.last_error.value_or(std::string());
    }
    return f;
}

// Mirrors fingerprint's value_or(std::string()), so an absent error compares equal to a stored
// empty one.
std::string_view text_or_empty(const std::optional<std::string>& text) noexcept {
    return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

bool HealthTracker::unchanged(const HealthInputs& in) const {
    const HealthFingerprint& f = last_;
    // The engine's own values first: they are the ones that move on the event path.
    if (f.started != in.started || f.flags != flags_ || f.dropped_events != in.dropped_events ||
        f.breaker_open != in.breaker_open ||
        f.consecutive_failures != in.breaker.consecutive_failures ||
        f.opened_count != in.breaker.opened_count) {
        return false;
    }
    if (!in.adapter.health_equals(f.connected, f.degraded, f.last_error, f.protocol_info)) {
        return false;
    }
    // With no persistence, the inputs match only a stored fingerprint whose persistence fields are
    // all off, zero or empty.
    if (in.persistence == nullptr) {
        return !f.persistence_enabled && !f.persistence_degraded &&
               f.persistence_lost_records == 0 && f.persistence_last_error.empty();
    }
    const MarketDataPersistenceHealth h = in.persistence->health();
    return f.persistence_enabled == h.enabled && f.persistence_degraded == h.degraded &&
           f.persistence_lost_records == h.lost_records &&
           f.persistence_last_error == text_or_empty(h.last_error);
}

void HealthTracker::record(const HealthInputs& inputs) {
    have_last_ = true;
    last_ = fingerprint(flags_, inputs);
    // Saturates: once the sequence reaches UINT64_MAX it stays there, so the first update moves it
    // from 0 to 1 and the last possible one pins it.
    if (seq_ != UINT64_MAX) {
        ++seq_;
    }
}

}  // namespace qx
