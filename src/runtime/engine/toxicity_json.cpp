/*
 * Writes the snapshots of the flow-toxicity, volatility, signature, noise, trade-duration,
 * delta-enhancement and regime trackers as one JSON object per query. Each function takes a
 * snapshot from the tracker, or a default-constructed one when the pointer is null, so the key set
 * is the same either way. Keys are written in a fixed order with a fixed decimal count per field.
 */
#include "runtime/engine/toxicity_json.h"

#include "support/json_writer.h"

namespace qx {

void append_vpin_json(std::string& out, const VpinTracker* tracker) {
    const VpinSnapshot s = tracker != nullptr ? tracker->snapshot() : VpinSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("vpin").f64_fixed(s.vpin, 6);
    w.key("vpin_zscore").f64_fixed(s.vpin_zscore, 4);
    w.key("vpin_mean").f64_fixed(s.vpin_mean, 6);
    w.key("vpin_std").f64_fixed(s.vpin_std, 6);
    // is_toxic is written as a JSON boolean and bucket_count as an unsigned integer, not as
    // decimals.
    w.key("is_toxic").boolean(s.is_toxic);
    w.key("bucket_count").u64(s.bucket_count);
    w.end_object();
}

void append_volatility_json(std::string& out, const VolatilityEstimator* tracker) {
    const VolatilitySnapshot s = tracker != nullptr ? tracker->snapshot() : VolatilitySnapshot{};
    JsonWriter w(out);
    w.begin_object();
    // Eight decimals keep small variance estimates visible: 0.00001234 prints as 0.00001234
    // instead of collapsing to 0.0000 at four decimals.
    w.key("classic_rv").f64_fixed(s.classic_rv, 8);
    w.key("parkinson").f64_fixed(s.parkinson, 8);
    w.key("garman_klass").f64_fixed(s.garman_klass, 8);
    w.key("yang_zhang").f64_fixed(s.yang_zhang, 8);
    w.end_object();
}

void append_vol_signature_json(std::string& out, const VolatilitySignature* tracker) {
    const VolSignatureSnapshot s =
        tracker != nullptr ? tracker->snapshot() : VolSignatureSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    // points is an array with one object per signature point, each holding a lag and its realised
    // variance.
    w.key("points").begin_array();
    // point_count bounds the loop, so it must not exceed the number of entries stored in points. A
    // count of 0 yields an empty array.
    for (std::size_t i = 0; i < s.point_count; ++i) {
        w.begin_object();
        w.key("lag").u64(s.points[i].lag);
        w.key("rv").f64_fixed(s.points[i].rv, 8);
        w.end_object();
    }
    w.end_array();
    // optimal_lag is written after the array closes, so it is a sibling of points and not part of
    // any point.
    w.key("optimal_lag").u64(s.optimal_lag);
    w.end_object();
}

void append_noise_json(std::string& out, const MicrostructureNoise* tracker) {
    const NoiseSnapshot s = tracker != nullptr ? tracker->snapshot() : NoiseSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("noise_variance").f64_fixed(s.noise_variance, 8);
    w.key("signal_to_noise").f64_fixed(s.signal_to_noise, 4);
    w.end_object();
}

void append_acd_json(std::string& out, const ACDModel* tracker) {
    const AcdSnapshot s = tracker != nullptr ? tracker->snapshot() : AcdSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    // The mean duration uses the plain f64 writer, while the other three fields here use fixed
    // decimal counts.
    w.key("mean_duration_ns").f64(s.mean_duration_ns);
    w.key("intensity").f64_fixed(s.intensity, 6);
    w.key("alpha").f64_fixed(s.alpha, 4);
    w.key("beta").f64_fixed(s.beta, 4);
    w.end_object();
}

void append_cvd_enhancement_json(std::string& out, const CvdEnhancements* tracker) {
    const CvdEnhancementSnapshot s =
        tracker != nullptr ? tracker->snapshot() : CvdEnhancementSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("delta_ratio").f64_fixed(s.delta_ratio, 4);
    w.key("delta_zscore").f64_fixed(s.delta_zscore, 4);
    w.key("divergence_detected").boolean(s.divergence_detected);
    w.end_object();
}

void append_regime_json(std::string& out, const RegimeDetector* tracker) {
    const RegimeSnapshot s = tracker != nullptr ? tracker->snapshot() : RegimeSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    // regime is written as an unsigned integer code, not as a name.
    w.key("regime").u64(s.regime);
    w.key("spread_z").f64_fixed(s.spread_z, 4);
    w.key("vol_z").f64_fixed(s.vol_z, 4);
    w.key("vpin_z").f64_fixed(s.vpin_z, 4);
    w.end_object();
}

}  // namespace qx
