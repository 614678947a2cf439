/*
 * Checks the toxicity and volatility append functions. It covers the zero document for a null
 * tracker, which a freshly built tracker prints too, and values after small fed sequences. It also
 * covers NaN and inf printed as words. Some cases compare only the start of the document, leaving
 * later fields unchecked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/engine/toxicity_json.h"

namespace qx {
namespace {

// The tracker type is deduced from the pointer argument. A bare nullptr cannot deduce it, so the
// null cases name the type explicitly, as in doc<VpinTracker>.
template <typename Tracker>
std::string doc(void (*append)(std::string&, const Tracker*), const Tracker* tracker) {
    std::string out;
    append(out, tracker);
    return out;
}

TEST(ToxicityJson, ZeroDocumentsForMissingTrackers) {
    EXPECT_EQ(doc<VpinTracker>(append_vpin_json, nullptr),
              R"({"vpin":0.000000,"vpin_zscore":0.0000,"vpin_mean":0.000000,"vpin_std":0.000000,)"
              R"("is_toxic":false,"bucket_count":0})");
    EXPECT_EQ(doc<VolatilityEstimator>(append_volatility_json, nullptr),
              R"({"classic_rv":0.00000000,"parkinson":0.00000000,"garman_klass":0.00000000,)"
              R"("yang_zhang":0.00000000})");
    EXPECT_EQ(doc<VolatilitySignature>(append_vol_signature_json, nullptr),
              R"({"points":[],"optimal_lag":0})");
    EXPECT_EQ(doc<MicrostructureNoise>(append_noise_json, nullptr),
              R"({"noise_variance":0.00000000,"signal_to_noise":0.0000})");
    EXPECT_EQ(doc<ACDModel>(append_acd_json, nullptr),
              R"({"mean_duration_ns":0,"intensity":0.000000,"alpha":0.0000,"beta":0.0000})");
    EXPECT_EQ(doc<CvdEnhancements>(append_cvd_enhancement_json, nullptr),
              R"({"delta_ratio":0.0000,"delta_zscore":0.0000,"divergence_detected":false})");
    EXPECT_EQ(doc<RegimeDetector>(append_regime_json, nullptr),
              R"({"regime":0,"spread_z":0.0000,"vol_z":0.0000,"vpin_z":0.0000})");
}

// A tracker built but never fed matches the null document exactly, so an empty tracker never
// reports partial values.
TEST(ToxicityJson, EmptyTrackersPrintTheZeroDocuments) {
    const VpinTracker vpin(5000, 50);
    EXPECT_EQ(doc(append_vpin_json, &vpin), doc<VpinTracker>(append_vpin_json, nullptr));
    const VolatilitySignature signature(200);
    EXPECT_EQ(doc(append_vol_signature_json, &signature),
              doc<VolatilitySignature>(append_vol_signature_json, nullptr));
    const ACDModel acd(100);
    EXPECT_EQ(doc(append_acd_json, &acd), doc<ACDModel>(append_acd_json, nullptr));
}

TEST(ToxicityJson, PopulatedDocuments) {
    // A bucket size of 100 fed 120 units completes one bucket. With a single bucket the z-score
    // and standard deviation stay at zero while the mean equals the VPIN of 0.6.
    VpinTracker vpin(100, 50);
    vpin.on_trade(60, 0);
    vpin.on_trade(30, 30);
    EXPECT_EQ(doc(append_vpin_json, &vpin),
              R"({"vpin":0.600000,"vpin_zscore":0.0000,"vpin_mean":0.600000,"vpin_std":0.000000,)"
              R"("is_toxic":false,"bucket_count":1})");

    VolatilitySignature signature(200);
    for (double r : {0.0, 1.0, 0.0, 1.0}) {
        signature.on_return(r);
    }
    EXPECT_EQ(doc(append_vol_signature_json, &signature),
              R"({"points":[{"lag":1,"rv":1.00000000},{"lag":2,"rv":0.00000000},)"
              R"({"lag":3,"rv":1.00000000}],"optimal_lag":1})");

    ACDModel acd(100);
    std::uint64_t ts = 1000;
    // Each trade's stamp is the previous stamp plus d, giving durations 1, 1, 1, 1, 2. The mean is
    // 6 / 5 = 1.2 ns and the intensity is 1 / 1.2 = 0.833333.
    for (std::uint64_t d : {1, 1, 1, 1, 2}) {
        acd.on_trade(ts + d, ts);
        ts += d;
    }
    const std::string acd_doc = doc(append_acd_json, &acd);
    // rfind at position 0 is a starts-with check, so alpha and beta are not pinned. The mean
    // duration prints as 1.2 here, in a shortest form, not with fixed decimals.
    EXPECT_EQ(acd_doc.rfind(R"({"mean_duration_ns":1.2,"intensity":0.833333,)", 0), 0u) << acd_doc;

    CvdEnhancements cvd(50);
    cvd.on_bar(5, 5, 100);
    cvd.on_bar(3, 3, 101);
    cvd.on_bar(1, 1, 102);
    EXPECT_EQ(doc(append_cvd_enhancement_json, &cvd),
              R"({"delta_ratio":1.0000,"delta_zscore":-1.2247,"divergence_detected":true})");

    MicrostructureNoise noise(100);
    for (std::int64_t p : {100, 101, 100, 101, 100}) {
        noise.on_trade(p, 1);
    }
    const std::string noise_doc = doc(append_noise_json, &noise);
    EXPECT_EQ(noise_doc.rfind(R"({"noise_variance":0.00015264,"signal_to_noise":)", 0), 0u)
        << noise_doc;

    // Nineteen zeros and then a 1 have mean 0.05 and sample standard deviation sqrt(0.05). The
    // expected z-score is therefore (1 - 0.05) / sqrt(0.05) = 4.2485 for spread and volatility.
    // The VPIN input stays at 0, so its z-score is 0.
    RegimeDetector regime(100);
    for (int i = 0; i < 19; ++i) {
        regime.on_metrics(0, 0, 0);
    }
    regime.on_metrics(1, 1, 0);
    EXPECT_EQ(doc(append_regime_json, &regime),
              R"({"regime":2,"spread_z":4.2485,"vol_z":4.2485,"vpin_z":0.0000})");
}

TEST(ToxicityJson, NonFiniteValuesPrintAsWords) {
    // A zero low and a negative close feed invalid values into the bar estimators. NaN prints as
    // NaN and an infinite Parkinson value prints as inf, neither in quotes.
    VolatilityEstimator volatility(100);
    volatility.on_bar(100, 100, 100, 100);
    volatility.on_bar(100, 100, 0, -5);
    EXPECT_EQ(doc(append_volatility_json, &volatility),
              R"({"classic_rv":NaN,"parkinson":inf,"garman_klass":NaN,"yang_zhang":NaN})");
}

}  // namespace
}  // namespace qx
