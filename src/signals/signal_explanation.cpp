/*
 * Maps reason codes to their JSON texts, and fills and writes SignalExplanation records. reset
 * sets the head fields and empties the three lists in place. assign_from_snapshot builds on reset
 * and then copies the snapshot's quality flags, and from_snapshot does the same into a fresh
 * object. write_signal_explanation_json writes the keys in a fixed order and uses one helper for
 * both inputs and thresholds; to_json runs it over a new string in the signal JSON style.
 */
#include "signals/signal_explanation.h"

#include "signals/signal_json_style.h"

namespace qx {

// Each enumerator maps to its snake_case text. A value outside the enumerators, such as a raw cast
// of 23, falls past the switch and gets the text of NoChildModules, which is also the code a
// default-constructed explanation carries.
std::string_view signal_reason_code_text(SignalReasonCode code) noexcept {
    switch (code) {
        case SignalReasonCode::DeltaMomentumPositive:
            return "delta_momentum_positive";
        case SignalReasonCode::DeltaMomentumNegative:
            return "delta_momentum_negative";
        case SignalReasonCode::DeltaMomentumInsideBand:
            return "delta_momentum_inside_band";
        case SignalReasonCode::BuyVolumeImbalance:
            return "buy_volume_imbalance";
        case SignalReasonCode::SellVolumeImbalance:
            return "sell_volume_imbalance";
        case SignalReasonCode::VolumeInsideBand:
            return "volume_inside_band";
        case SignalReasonCode::CumulativeDeltaPositive:
            return "cumulative_delta_positive";
        case SignalReasonCode::CumulativeDeltaNegative:
            return "cumulative_delta_negative";
        case SignalReasonCode::CumulativeDeltaInsideBand:
            return "cumulative_delta_inside_band";
        case SignalReasonCode::SellAbsorptionDetected:
            return "sell_absorption_detected";
        case SignalReasonCode::BuyAbsorptionDetected:
            return "buy_absorption_detected";
        case SignalReasonCode::AbsorptionNotDetected:
            return "absorption_not_detected";
        case SignalReasonCode::BuyExhaustionDetected:
            return "buy_exhaustion_detected";
        case SignalReasonCode::SellExhaustionDetected:
            return "sell_exhaustion_detected";
        case SignalReasonCode::ExhaustionNotDetected:
            return "exhaustion_not_detected";
        case SignalReasonCode::UpsideSweepDetected:
            return "upside_sweep_detected";
        case SignalReasonCode::DownsideSweepDetected:
            return "downside_sweep_detected";
        case SignalReasonCode::SweepNotDetected:
            return "sweep_not_detected";
        case SignalReasonCode::CompositeLongMajority:
            return "composite_long_majority";
        case SignalReasonCode::CompositeShortMajority:
            return "composite_short_majority";
        case SignalReasonCode::CompositeNoMajority:
            return "composite_no_majority";
        case SignalReasonCode::NoChildModules:
            return "no_child_modules";
        case SignalReasonCode::QualityBlocked:
            return "quality_blocked";
    }
    return "no_child_modules";
}

void SignalExplanation::reset(std::string_view module, SignalState new_state,
                              std::uint16_t confidence, std::string_view reason_text,
                              SignalReasonCode code) {
    // Assigning into the existing string and clearing the vectors, which keeps their capacity,
    // lets an explanation reused across updates avoid reallocating unless a list grows past its
    // earlier size.
    reason.assign(reason_text);
    inputs.clear();
    thresholds.clear();
    confidence_components.clear();
    module_id = module;
    // Zeroed here for every caller of reset; assign_from_snapshot overwrites it afterwards, so an
    // explanation built by reset alone starts with no flags.
    quality_flags = 0;
    confidence_bps = confidence;
    state = new_state;
    reason_code = code;
}

void SignalExplanation::assign_from_snapshot(const SignalSnapshot& snapshot,
                                             SignalReasonCode code) {
    // reset zeroes quality_flags, so the snapshot's flags must be copied after the call, not
    // before it.
    reset(snapshot.module, snapshot.state, snapshot.confidence_bps, snapshot.reason, code);
    quality_flags = snapshot.quality_flags;
}

SignalExplanation SignalExplanation::from_snapshot(const SignalSnapshot& snapshot,
                                                   SignalReasonCode code) {
    SignalExplanation e;
    e.assign_from_snapshot(snapshot, code);
    return e;
}

namespace {

// Shared by inputs and thresholds: their types differ, but both have name and value members. Each
// element becomes {"name":..,"value":..}, with the value written as the JSON type of its own kind.
template <typename Named>
void write_named_values_json(JsonWriter& w, const std::vector<Named>& items) {
    w.begin_array();
    for (const Named& item : items) {
        w.begin_object();
        w.key("name").string(item.name);
        w.key("value");
        push_parameter_value_json(w, item.value);
        w.end_object();
    }
    w.end_array();
}

}  // namespace

void write_signal_explanation_json(JsonWriter& w, const SignalExplanation& e) {
    w.begin_object();
    w.key("module_id").string(e.module_id);
    w.key("state").string(signal_state_text(e.state));
    w.key("confidence_bps").u64(e.confidence_bps);
    w.key("quality_flags").u64(e.quality_flags);
    w.key("reason_code").string(signal_reason_code_text(e.reason_code));
    w.key("reason").string(e.reason);
    w.key("inputs");
    write_named_values_json(w, e.inputs);
    w.key("thresholds");
    write_named_values_json(w, e.thresholds);
    // Written inline rather than through write_named_values_json, because components carry a plain
    // value_bps number instead of a typed parameter value.
    w.key("confidence_components").begin_array();
    for (const SignalConfidenceComponent& c : e.confidence_components) {
        w.begin_object();
        w.key("name").string(c.name);
        w.key("value_bps").u64(c.value_bps);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

std::string SignalExplanation::to_json() const {
    std::string out;
    // Reserving 256 bytes up front saves the first few regrowths; longer output still grows the
    // string as usual.
    out.reserve(256);
    JsonWriter w(out, kSignalJsonStyle);
    write_signal_explanation_json(w, *this);
    return out;
}

}  // namespace qx
