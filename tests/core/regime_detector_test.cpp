/*
 * Checks classify_regime on fixed triples of z-scores, then RegimeDetector's z-scores of its
 * newest reading against the mean and sample variance of the readings in its window, newest
 * included. The detector cases cover a lone reading, worked means and variances, non-finite
 * inputs, the window dropping old readings and a window of 0 that stores nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/regime_detector.h"

namespace qx {
namespace {

TEST(RegimeDetector, ClassifiesZscores) {
    struct Case {
        double spread_z, vol_z, vpin_z;
        int regime;
    };
    // The cases show that spread and volatility above 3 give 2 whatever the VPIN, and 3.0 is not
    // enough; 2.5 and 2.5 with VPIN 0.9 give 1, but 0.8 does not; all three at -1 give 3.
    const Case cases[] = {
        {3.5, 3.5, 0, 2},   {3.5, 3.5, -9, 2},  {3.0, 3.5, 0, 0},   {2.5, 2.5, 0.9, 1},
        {3.5, 2.5, 0.9, 1}, {2.5, 2.5, 0.8, 0}, {2.0, 2.5, 0.9, 0}, {-1, -1, -1, 3},
        {-0.5, -1, -1, 0},  {-1, -1, 0, 0},     {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_regime(c.spread_z, c.vol_z, c.vpin_z), c.regime)
            << c.spread_z << " " << c.vol_z << " " << c.vpin_z;
    }
}

TEST(RegimeDetector, SampleZscoresOfNewestReadings) {
    RegimeDetector single(100);
    single.on_metrics(5, 5, 5);
    RegimeSnapshot s = single.snapshot();
    EXPECT_EQ(s.spread_z, 0.0);
    EXPECT_EQ(s.regime, 0);

    // Spread 1, 1, 1, 1, 10: mean 2.8, sample variance 16.2. Volatility constant: z 0.
    RegimeDetector d(100);
    for (int i = 0; i < 4; ++i) {
        // VPIN runs 0, 0.1, 0.2, 0.3, then 0.4: the mean is 0.2, the squared deviations sum to
        // 0.1, and over 4 that gives 0.025.
        d.on_metrics(1, 0.5, 0.1 * i);
    }
    d.on_metrics(10, 0.5, 0.4);
    s = d.snapshot();
    EXPECT_NEAR(s.spread_z, 7.2 / std::sqrt(16.2), 1e-12);
    EXPECT_EQ(s.vol_z, 0.0);
    EXPECT_NEAR(s.vpin_z, (0.4 - 0.2) / std::sqrt(0.025), 1e-9);

    // A burst after nineteen quiet readings: z = 0.95 / sqrt(0.05) > 3 for spread and
    // volatility, so the regime is stressed.
    RegimeDetector burst(100);
    for (int i = 0; i < 19; ++i) {
        // Twenty readings with a single 1: the mean is 0.05 and the squared deviations are 19 ×
        // 0.0025 + 0.9025 = 0.95, which over 19 gives 0.05.
        burst.on_metrics(0, 0, 0);
    }
    burst.on_metrics(1, 1, 0);
    s = burst.snapshot();
    EXPECT_NEAR(s.spread_z, 0.95 / std::sqrt(0.05), 1e-9);
    EXPECT_EQ(s.regime, 2);
}

TEST(RegimeDetector, NonFiniteReadingsGiveZeroZ) {
    RegimeDetector d(100);
    d.on_metrics(1, std::numeric_limits<double>::quiet_NaN(), 0);
    d.on_metrics(2, 0.1, std::numeric_limits<double>::infinity());
    const RegimeSnapshot s = d.snapshot();
    EXPECT_EQ(s.vol_z, 0.0);
    EXPECT_EQ(s.vpin_z, 0.0);
    // Spread 1 then 2 gives a mean of 1.5 and a sample variance of 0.5.
    EXPECT_NEAR(s.spread_z, 0.5 / std::sqrt(0.5), 1e-12);
}

TEST(RegimeDetector, WindowKeepsNewestAndZeroIgnores) {
    RegimeDetector d(2);
    d.on_metrics(100, 100, 100);
    d.on_metrics(1, 1, 1);
    d.on_metrics(1, 1, 1);
    EXPECT_EQ(d.sample_count(), 2u);
    EXPECT_EQ(d.snapshot().spread_z, 0.0) << "the outlier was dropped";

    RegimeDetector ignoring(0);
    ignoring.on_metrics(1, 1, 1);
    ignoring.on_metrics(9, 9, 9);
    EXPECT_EQ(ignoring.sample_count(), 0u);
    EXPECT_EQ(ignoring.storage_bytes(), 0u);
}

}  // namespace
}  // namespace qx
