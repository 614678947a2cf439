/*
 * Implements the leaf signal modules. Each one turns a single analytics snapshot into a
 * directional state, a reason text and a reason code, and can list the inputs and thresholds
 * behind that verdict. The shared snapshot and explanation methods each call outcome once and copy
 * its state and reason, so the two views agree for the same analytics. Price, volume and delta
 * arithmetic is widened to 128 bits before subtracting or negating, so differences of extreme
 * 64-bit values cannot overflow; values shown in explanations are clamped back to 64 bits.
 */
#include "signals/leaf_signals.h"

#include <limits>

#include "support/saturating.h"

namespace qx {
namespace {

using Wide = __int128;
using R = SignalReasonCode;

// Promotes a 64-bit value so that the arithmetic which follows runs in 128 bits.
constexpr Wide wide(std::int64_t v) noexcept {
    return v;
}

// A difference of two widened 64-bit values stays far inside the 128-bit range, so negating it
// cannot overflow.
Wide abs_wide(Wide v) noexcept {
    return v < 0 ? -v : v;
}

// The band rule shared by the three threshold modules.
LeafOutcome band(Wide value, std::int64_t threshold, LeafOutcome long_side, LeafOutcome short_side,
                 LeafOutcome inside) noexcept {
    // Both bounds are inclusive: with threshold 100, a value of 100 gives the long outcome, -100
    // the short outcome and 99 the inside outcome. Negating the threshold in 128 bits keeps even
    // the most negative 64-bit threshold from overflowing.
    if (value >= wide(threshold)) {
        return long_side;
    }
    if (value <= -wide(threshold)) {
        return short_side;
    }
    return inside;
}

void add_input(SignalExplanation& out, std::string_view name, std::int64_t value) {
    out.inputs.push_back({name, SignalParameterValue::integer(value)});
}

void add_threshold(SignalExplanation& out, std::string_view name, std::int64_t value) {
    out.thresholds.push_back({name, SignalParameterValue::integer(value)});
}

}  // namespace

void LeafSignal::snapshot_into(SignalSnapshot& out) const {
    const LeafOutcome o = outcome();
    out.module = module_id();
    out.state = o.state;
    out.confidence_bps = confidence_bps();
    // Leaf modules raise no quality flags, so the field is reset instead of keeping whatever a
    // previous snapshot left in it.
    out.quality_flags = 0;
    out.reason.assign(o.reason);
}

void LeafSignal::explain_into(SignalExplanation& out) const {
    const LeafOutcome o = outcome();
    out.reset(module_id(), o.state, confidence_bps(), o.reason, o.code);
    // Subclass inputs and thresholds are appended after the reset and before the base confidence
    // component, which always comes last.
    add_explanation_details(out);
    out.confidence_components.push_back({"base_confidence", confidence_bps()});
}

LeafOutcome DeltaMomentumSignal::outcome() const noexcept {
    return band(analytics_.delta, threshold_,
                {SignalState::LongBias, "delta_above_threshold", R::DeltaMomentumPositive},
                {SignalState::ShortBias, "delta_below_threshold", R::DeltaMomentumNegative},
                {SignalState::Neutral, "delta_inside_band", R::DeltaMomentumInsideBand});
}

void DeltaMomentumSignal::add_explanation_details(SignalExplanation& out) const {
    add_input(out, "delta", analytics_.delta);
    add_threshold(out, "threshold", threshold_);
}

LeafOutcome VolumeImbalanceSignal::outcome() const noexcept {
    // Widening buy_volume first makes the subtraction 128-bit. Example: buy 10, sell 250 and
    // threshold 200 give -240, which is a short bias.
    return band(wide(analytics_.buy_volume) - analytics_.sell_volume, threshold_,
                {SignalState::LongBias, "buy_volume_above_threshold", R::BuyVolumeImbalance},
                {SignalState::ShortBias, "sell_volume_above_threshold", R::SellVolumeImbalance},
                {SignalState::Neutral, "volume_inside_band", R::VolumeInsideBand});
}

void VolumeImbalanceSignal::add_explanation_details(SignalExplanation& out) const {
    add_input(out, "buy_volume", analytics_.buy_volume);
    add_input(out, "sell_volume", analytics_.sell_volume);
    // Clamping lets an imbalance beyond the 64-bit range still be reported, at the nearest limit.
    add_input(out, "imbalance", clamp_to_i64(wide(analytics_.buy_volume) - analytics_.sell_volume));
    add_threshold(out, "threshold", threshold_);
}

LeafOutcome CumulativeDeltaSignal::outcome() const noexcept {
    return band(
        analytics_.cumulative_delta, threshold_,
        {SignalState::LongBias, "cumulative_delta_above_threshold", R::CumulativeDeltaPositive},
        {SignalState::ShortBias, "cumulative_delta_below_threshold", R::CumulativeDeltaNegative},
        {SignalState::Neutral, "cumulative_delta_inside_band", R::CumulativeDeltaInsideBand});
}

void CumulativeDeltaSignal::add_explanation_details(SignalExplanation& out) const {
    add_input(out, "cumulative_delta", analytics_.cumulative_delta);
    add_threshold(out, "threshold", threshold_);
}

LeafOutcome AbsorptionSignal::outcome() const noexcept {
    const LeafOutcome none{SignalState::Neutral, "absorption_not_detected",
                           R::AbsorptionNotDetected};
    // Example: last 10050 and POC 10000 give a distance of 50. Outside price_band no absorption is
    // reported, whatever the delta.
    const Wide distance = abs_wide(wide(analytics_.last_price) - analytics_.point_of_control);
    if (distance > price_band_) {
        return none;
    }
    // Strong selling with price still near the POC reads as absorbed selling and gives a long
    // bias; the mirror case below gives a short bias.
    if (analytics_.delta <= -wide(threshold_)) {
        return {SignalState::LongBias, "sell_absorption_detected", R::SellAbsorptionDetected};
    }
    if (analytics_.delta >= threshold_) {
        return {SignalState::ShortBias, "buy_absorption_detected", R::BuyAbsorptionDetected};
    }
    return none;
}

void AbsorptionSignal::add_explanation_details(SignalExplanation& out) const {
    add_input(out, "delta", analytics_.delta);
    add_input(out, "last_price", analytics_.last_price);
    add_input(out, "point_of_control", analytics_.point_of_control);
    add_input(out, "poc_distance",
              clamp_to_i64(abs_wide(wide(analytics_.last_price) - analytics_.point_of_control)));
    add_threshold(out, "threshold", threshold_);
    add_threshold(out, "price_band", price_band_);
}

LeafOutcome ExhaustionSignal::outcome() const noexcept {
    const AnalyticsSnapshot& a = analytics_;
    // Buying at or above the threshold while price sits at or below the POC counts as buy
    // exhaustion. Example: threshold 100, delta 150, last 99 and POC 100 give a short bias.
    if (a.delta >= threshold_ && a.point_of_control >= a.last_price) {
        return {SignalState::ShortBias, "buy_exhaustion_detected", R::BuyExhaustionDetected};
    }
    // Mirror case: strong selling while price sits at or above the POC gives a long bias.
    if (a.delta <= -wide(threshold_) && a.last_price >= a.point_of_control) {
        return {SignalState::LongBias, "sell_exhaustion_detected", R::SellExhaustionDetected};
    }
    return {SignalState::Neutral, "exhaustion_not_detected", R::ExhaustionNotDetected};
}

void ExhaustionSignal::add_explanation_details(SignalExplanation& out) const {
    add_input(out, "delta", analytics_.delta);
    add_input(out, "last_price", analytics_.last_price);
    add_input(out, "point_of_control", analytics_.point_of_control);
    add_threshold(out, "threshold", threshold_);
}

LeafOutcome SweepDetectionSignal::outcome() const noexcept {
    const AnalyticsSnapshot& a = analytics_;
    // The breakout is measured past the value-area edge in 128 bits. Example: value_area_high 200
    // and breakout_ticks 5 need last_price of at least 205, together with delta at or above the
    // threshold.
    if (a.delta >= threshold_ && a.last_price >= wide(a.value_area_high) + breakout_ticks_) {
        return {SignalState::LongBias, "upside_sweep_detected", R::UpsideSweepDetected};
    }
    // Mirror case: last_price at or below value_area_low minus breakout_ticks, together with delta
    // at or below minus the threshold.
    if (a.delta <= -wide(threshold_) && a.last_price <= wide(a.value_area_low) - breakout_ticks_) {
        return {SignalState::ShortBias, "downside_sweep_detected", R::DownsideSweepDetected};
    }
    return {SignalState::Neutral, "sweep_not_detected", R::SweepNotDetected};
}

void SweepDetectionSignal::add_explanation_details(SignalExplanation& out) const {
    add_input(out, "delta", analytics_.delta);
    add_input(out, "last_price", analytics_.last_price);
    add_input(out, "value_area_high", analytics_.value_area_high);
    add_input(out, "value_area_low", analytics_.value_area_low);
    add_threshold(out, "threshold", threshold_);
    add_threshold(out, "breakout_ticks", breakout_ticks_);
}

}  // namespace qx
