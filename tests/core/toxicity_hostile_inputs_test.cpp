// Extreme and non-finite inputs fed to every flow-toxicity, volatility and regime tracker: no
// update or snapshot may overflow a signed integer, convert an out-of-range double or hang
// (the sanitizer build turns any of those into a failure), and histories stay bounded.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "core/acd_model.h"
#include "core/cvd_enhancements.h"
#include "core/microstructure_noise.h"
#include "core/regime_detector.h"
#include "core/volatility_estimator.h"
#include "core/volatility_signature.h"
#include "core/vpin_tracker.h"

namespace qx {
namespace {

// The extremes of each input type sit at the overflow edge of any sum or difference a tracker
// forms, for example kMax + 1 or kMin - 1.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kMaxU = std::numeric_limits<std::uint64_t>::max();
// Infinity and quiet NaN go to the double-taking trackers; converting either to an integer is
// undefined behaviour unless the code guards it.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ToxicityTrackers, SurviveHostileInputs) {
    // Extremes are mixed with small values, so some updates are ordinary and others sit right at
    // the signed limits.
    const std::int64_t ints[] = {kMax, kMin, kMax - 1, kMin + 1, 0, -1, 1, 5000, -5000};
    // Timestamps include 0 and kMaxU, so the gap from one stamp to the next can be a huge forward
    // jump or can run backwards.
    const std::uint64_t stamps[] = {0, 1, kMaxU, kMaxU - 1, 1'000'000'000};
    // 1e308 and 1e-308 sit where a product overflows to infinity or underflows to zero; the signed
    // zeros and non-finite values test sign and NaN handling.
    const double reals[] = {kInf, -kInf, kNaN, 0.0, -0.0, 1e308, -1e308, 1e-308, 100.0, -3.0};
    std::mt19937_64 rng(99);
    // The fixed seed makes any failing sequence reproducible.
    auto pick_int = [&] { return ints[rng() % std::size(ints)]; };
    auto pick_stamp = [&] { return stamps[rng() % std::size(stamps)]; };
    auto pick_real = [&] { return reals[rng() % std::size(reals)]; };

    // Bucket sizes of one, an ordinary value and the unsigned maximum each get a fresh set of
    // trackers, all with a window of 16.
    for (std::uint64_t bucket : {std::uint64_t{1}, std::uint64_t{5000}, kMaxU}) {
        VpinTracker vpin(bucket, 16);
        CvdEnhancements cvd(16);
        VolatilityEstimator volatility(16);
        MicrostructureNoise noise(16);
        ACDModel acd(16);
        VolatilitySignature signature(16);
        RegimeDetector regime(16);
        for (int i = 0; i < 3000; ++i) {
            vpin.on_trade(pick_int(), pick_int());
            cvd.on_bar(pick_int(), pick_int(), pick_int());
            volatility.on_bar(pick_real(), pick_real(), pick_real(), pick_real());
            noise.on_trade(pick_int(), pick_int());
            acd.on_trade(pick_stamp(), pick_stamp());
            signature.on_return(pick_real());
            // The regime detector takes the other trackers' latest outputs, so hostile values
            // reach it second-hand as well as directly.
            regime.on_metrics(pick_real(), volatility.classic_rv(), vpin.latest_vpin());
            // Snapshots every 97 updates run the snapshot arithmetic on histories in mid-state,
            // not only at the end.
            if (i % 97 == 0) {
                (void)vpin.snapshot();
                (void)cvd.snapshot();
                (void)volatility.snapshot();
                (void)noise.snapshot();
                (void)acd.snapshot();
                (void)signature.snapshot();
                (void)regime.snapshot();
            }
        }
        // Every history must stay within the window of 16 given to its constructor, after 3000
        // updates.
        EXPECT_LE(vpin.bucket_count(), 16u);
        EXPECT_LE(cvd.entry_count(), 16u);
        EXPECT_LE(volatility.bar_count(), 16u);
        EXPECT_LE(noise.return_count(), 16u);
        EXPECT_LE(acd.duration_count(), 16u);
        EXPECT_LE(signature.return_count(), 16u);
        EXPECT_LE(regime.sample_count(), 16u);
        const CvdEnhancementSnapshot c = cvd.snapshot();
        // The delta ratio must stay within [-1, 1] even after the extreme bars.
        EXPECT_GE(c.delta_ratio, -1.0);
        EXPECT_LE(c.delta_ratio, 1.0);
        const std::uint8_t r = regime.snapshot().regime;
        EXPECT_LE(r, 3);
    }
}

}  // namespace
}  // namespace qx
