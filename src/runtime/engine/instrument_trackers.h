// The microstructure trackers of one instrument. Each is created on first use with the
// analytics configuration in force at that moment, and lives as long as the engine; a session
// reset does not touch them. An absent member is a tracker that does not exist yet, whose
// getter prints its zero document.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/acd_model.h"
#include "core/agent_type_detector.h"
#include "core/almgren_chriss.h"
#include "core/book_event_tracker.h"
#include "core/cvd_enhancements.h"
#include "core/hasbrouck_var.h"
#include "core/institutional_flow_tracker.h"
#include "core/kyle_lambda_tracker.h"
#include "core/microstructure_noise.h"
#include "core/pattern_detector.h"
#include "core/regime_detector.h"
#include "core/resiliency_tracker.h"
#include "core/spread_decomposition.h"
#include "core/spread_tracker.h"
#include "core/volatility_estimator.h"
#include "core/volatility_signature.h"
#include "core/vpin_tracker.h"

namespace qx {

struct InstrumentTrackers {
    // Book updates.
    std::optional<BookEventTracker> book_events;
    // Trades of an instrument with a book, in the order they are fed.
    std::optional<SpreadTracker> spread;
    std::optional<VpinTracker> vpin;
    std::optional<KyleLambdaTracker> kyle;
    std::optional<CvdEnhancements> cvd;
    std::unique_ptr<PatternDetector> pattern;  // also fed book updates once it exists
    std::optional<VolatilityEstimator> volatility;
    std::optional<MicrostructureNoise> noise;
    std::optional<HasbrouckVAR> hasbrouck;
    std::optional<AlmgrenChriss> almgren_chriss;
    std::optional<ACDModel> acd;
    std::optional<std::uint64_t> last_trade_ts;  // the duration model's previous trade
    std::optional<VolatilitySignature> vol_signature;
    std::optional<AgentTypeDetector> agent_type;
    std::optional<InstitutionalFlowTracker> institutional;  // large trades only
    std::optional<ResiliencyTracker> resiliency;            // also updated by book updates
    // After the signal step of a trade.
    std::optional<SpreadDecomposition> spread_decomposition;
    std::optional<RegimeDetector> regime;  // every trade, with or without a book
};

// The tracker in `slot`, created with `args` when absent.
template <typename T, typename... Args>
T& get_or_create(std::optional<T>& slot, Args&&... args) {
    if (!slot) {
        slot.emplace(std::forward<Args>(args)...);
    }
    return *slot;
}

// The tracker in `slot` or nullptr, for the getters.
template <typename T>
const T* tracker_or_null(const std::optional<T>& slot) noexcept {
    return slot ? &*slot : nullptr;
}

}  // namespace qx
