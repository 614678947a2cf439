// The engine's health sequence: the quality flags of the last update, and a counter that moves
// each time the values the health documents report (the fingerprint) change.
#pragma once

#include <cstdint>

#include "adapters/market_data_adapter.h"
#include "runtime/engine/health_state.h"
#include "runtime/engine/market_data_persistence.h"
#include "runtime/engine/poll_settings.h"
#include "runtime/engine/quality_flags.h"

namespace qx {

// The engine's values a fingerprint is made of, read in place.
struct HealthInputs {
    bool started = false;
    const MarketDataAdapter& adapter;
    std::uint64_t dropped_events = 0;
    bool breaker_open = false;
    const CircuitBreakerState& breaker;
    const RuntimeMarketDataPersistence* persistence = nullptr;  // none set up
};

class HealthTracker {
  public:
    // Stores the flags as current and bumps the sequence (saturating) when the fingerprint of
    // `inputs` and the flags differs from the last one, or on the first update.
    void update(QualityFlags flags, const HealthInputs& inputs) {
        flags_ = flags;
        // Comparing the values in place is the same test as comparing their '|'-joined text,
        // without building the text (or a fingerprint) for every event.
        if (!have_last_ || !unchanged(inputs)) {
            record(inputs);
        }
    }

    std::uint64_t seq() const noexcept { return seq_; }
    QualityFlags flags() const noexcept { return flags_; }

  private:
    // Whether the fingerprint of `inputs` would equal the stored one, without building it.
    bool unchanged(const HealthInputs& inputs) const;
    // Stores the fingerprint of `inputs` and the flags and moves the sequence.
    void record(const HealthInputs& inputs);

    HealthFingerprint last_;
    bool have_last_ = false;
    std::uint64_t seq_ = 0;
    QualityFlags flags_ = 0;
};

}  // namespace qx
