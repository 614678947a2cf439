/*
 * Checks the volatility estimator's four bar-based estimates against a direct recomputation from
 * the raw bars. The reference rebuilds classic realized volatility, Parkinson, Garman-Klass and
 * Yang-Zhang from a deque of bars on every call. The cross-check demands bitwise-identical results
 * after every bar, also once the window evicts bars and when zero or negative prices make the logs
 * non-finite. Smaller tests pin the all-zero result below two bars, a hand-computed two-bar case,
 * non-finite outputs, and a zero window that stores nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>

#include "core/volatility_estimator.h"

namespace qx {
namespace {

struct Bar {
    double open, high, low, close;
};

// The estimators computed directly from the raw bars, as the formulas read.
VolatilitySnapshot reference(const std::deque<Bar>& bars) {
    // With at most one bar the default snapshot is returned, matching the estimator's all-zero
    // result below two bars.
    VolatilitySnapshot s;
    const std::size_t n = bars.size();
    if (n <= 1) {
        return s;
    }
    double oc = 0, hl = 0, gk = 0;
    for (const Bar& b : bars) {
        const double o = std::log(b.close / b.open);
        const double h = std::log(b.high / b.low);
        oc += o * o;
        hl += h * h;
        // The Garman-Klass term is half the squared range minus (2 ln 2 - 1) times the squared
        // open-to-close move.
        gk += 0.5 * (h * h) - 0.3862943611198906 * (o * o);
    }
    // The gap and the open-to-close sum for Yang-Zhang start at the second bar, because the first
    // bar has no previous close.
    double g2 = 0, oc_rest = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double g = std::log(bars[i].open / bars[i - 1].close);
        const double o = std::log(bars[i].close / bars[i].open);
        g2 += g * g;
        oc_rest += o * o;
    }
    const double dn = static_cast<double>(n);
    s.classic_rv = std::sqrt(oc / dn);
    // The squared high-low range is scaled by 4 ln 2, the Parkinson divisor.
    s.parkinson = std::sqrt(hl / (dn * 2.772588722239781));
    s.garman_klass = std::sqrt(gk / dn);
    // Yang-Zhang divides by n - 1 because only n - 1 gaps exist; the early return guarantees n >=
    // 2.
    s.yang_zhang = std::sqrt(g2 / (dn - 1) + 0.5 * oc_rest / (dn - 1));
    return s;
}

// Bitwise equality, so NaN equals NaN and the test demands the very same double.
bool same(double a, double b) {
    // memcmp tells 0.0 from -0.0 and catches any last-bit rounding difference; the isnan branch
    // accepts NaNs whose bit patterns differ.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(VolatilityEstimator, NeedsTwoBars) {
    VolatilityEstimator v(100);
    v.on_bar(100, 110, 90, 105);
    const VolatilitySnapshot s = v.snapshot();
    EXPECT_EQ(s.classic_rv, 0.0);
    EXPECT_EQ(s.parkinson, 0.0);
    EXPECT_EQ(s.garman_klass, 0.0);
    EXPECT_EQ(s.yang_zhang, 0.0);
    EXPECT_EQ(v.classic_rv(), 0.0);
}

TEST(VolatilityEstimator, KnownTwoBarValues) {
    // Bars e^0 -> e^1 and e^1 -> e^3 with ranges e^2 and e^1: oc = 1, 2; hl = 2, 1; g = 0.
    const double e = std::exp(1.0);
    VolatilityEstimator v(100);
    v.on_bar(1.0, e * e, 1.0, e);
    v.on_bar(e, e * e, e, e * e * e);
    const VolatilitySnapshot s = v.snapshot();
    EXPECT_NEAR(s.classic_rv, std::sqrt(5.0 / 2), 1e-12);
    EXPECT_NEAR(s.parkinson, std::sqrt(5.0 / (2 * 4 * std::log(2.0))), 1e-12);
    EXPECT_NEAR(s.garman_klass, std::sqrt((0.5 * 5 - (2 * std::log(2.0) - 1) * 5) / 2), 1e-12);
    // Yang-Zhang sees only the second bar: zero gap, plus half of its squared open-to-close move
    // of 2 (so 4), all divided by n - 1 = 1.
    EXPECT_NEAR(s.yang_zhang, std::sqrt(0.0 + 0.5 * 4), 1e-12);
    EXPECT_EQ(v.classic_rv(), s.classic_rv);
}

TEST(VolatilityEstimator, NonPositivePricesGiveNonFiniteValues) {
    VolatilityEstimator v(100);
    v.on_bar(100, 100, 100, 100);
    v.on_bar(100, 100, 0, -5);  // ln of a negative ratio and of +inf
    const VolatilitySnapshot s = v.snapshot();
    EXPECT_TRUE(std::isnan(s.classic_rv));
    EXPECT_TRUE(std::isinf(s.parkinson));
    EXPECT_TRUE(std::isnan(v.classic_rv()));
}

TEST(VolatilityEstimator, ZeroWindowIgnoresBars) {
    VolatilityEstimator v(0);
    v.on_bar(100, 110, 90, 105);
    v.on_bar(105, 110, 90, 95);
    EXPECT_EQ(v.bar_count(), 0u);
    EXPECT_EQ(v.classic_rv(), 0.0);
    EXPECT_EQ(v.storage_bytes(), 0u);
}

// The cached per-bar terms must give exactly the formula's result on the raw bars, also after
// the window has started dropping bars and when prices are hostile.
TEST(VolatilityEstimator, CachedTermsMatchFormulaExactly) {
    // Window 1 keeps a single bar, so every snapshot must come back as the under-two-bar zero
    // case.
    for (std::size_t window : {1u, 2u, 7u, 100u}) {
        std::mt19937_64 rng(window * 31 + 1);
        std::uniform_real_distribution<double> price(90.0, 110.0);
        // About one price in 41 becomes zero and one in 41 becomes negative, so non-finite terms
        // enter the window and later leave it.
        std::uniform_int_distribution<int> hostile(0, 40);
        VolatilityEstimator v(window);
        std::deque<Bar> bars;
        double prev = 100;
        for (int i = 0; i < 600; ++i) {
            double p = price(rng);
            const int h = hostile(rng);
            if (h == 0) {
                p = 0;
            } else if (h == 1) {
                p = -p;
            }
            // Each bar opens at the previous close, so the gap ratio is exactly 1, except where a
            // zero price makes it 0/0.
            const Bar bar{prev, std::max(prev, p), std::min(prev, p), p};
            prev = p;
            v.on_bar(bar.open, bar.high, bar.low, bar.close);
            bars.push_back(bar);
            // The deque mirrors the estimator's window by dropping the oldest bar once the window
            // is exceeded.
            if (bars.size() > window) {
                bars.pop_front();
            }
            const VolatilitySnapshot want = reference(bars);
            const VolatilitySnapshot got = v.snapshot();
            ASSERT_TRUE(same(got.classic_rv, want.classic_rv)) << window << " bar " << i;
            ASSERT_TRUE(same(got.parkinson, want.parkinson)) << window << " bar " << i;
            ASSERT_TRUE(same(got.garman_klass, want.garman_klass)) << window << " bar " << i;
            ASSERT_TRUE(same(got.yang_zhang, want.yang_zhang)) << window << " bar " << i;
            ASSERT_TRUE(same(v.classic_rv(), want.classic_rv)) << window << " bar " << i;
        }
    }
}

}  // namespace
}  // namespace qx
