// JSON documents of the flow-toxicity, volatility and regime trackers, one per query. A null
// tracker (an instrument that never created it) prints the document with every value 0 and
// every flag false.
#pragma once

#include <string>

#include "core/acd_model.h"
#include "core/cvd_enhancements.h"
#include "core/microstructure_noise.h"
#include "core/regime_detector.h"
#include "core/volatility_estimator.h"
#include "core/volatility_signature.h"
#include "core/vpin_tracker.h"

namespace qx {

// vpin (6 decimals), vpin_zscore (4), vpin_mean (6), vpin_std (6), is_toxic, bucket_count
void append_vpin_json(std::string& out, const VpinTracker* tracker);
// classic_rv, parkinson, garman_klass, yang_zhang (8 decimals each)
void append_volatility_json(std::string& out, const VolatilityEstimator* tracker);
// points: [{lag, rv (8 decimals)}...], optimal_lag
void append_vol_signature_json(std::string& out, const VolatilitySignature* tracker);
// noise_variance (8 decimals), signal_to_noise (4)
void append_noise_json(std::string& out, const MicrostructureNoise* tracker);
// mean_duration_ns (shortest form), intensity (6 decimals), alpha (4), beta (4)
void append_acd_json(std::string& out, const ACDModel* tracker);
// delta_ratio (4 decimals), delta_zscore (4), divergence_detected
void append_cvd_enhancement_json(std::string& out, const CvdEnhancements* tracker);
// regime, spread_z, vol_z, vpin_z (4 decimals each)
void append_regime_json(std::string& out, const RegimeDetector* tracker);

}  // namespace qx
