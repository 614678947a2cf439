/*
 * Tests HasbrouckVAR by feeding return and signed-size pairs and checking the permanent impact,
 * the temporary impact and the information share. lead_lag builds series in which each return is
 * 0.01 times the previous trade's size, so the expected values are 0.01, 1.0 and 0.01/1.01. The
 * remaining cases expect an all-zero snapshot when fewer than ten trades are held or either input
 * never varies, a windowed run equal to its retained tail, and NaN carried into the permanent
 * impact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/hasbrouck_var.h"

namespace qx {
namespace {

struct Series {
    std::vector<double> returns;
    std::vector<double> sizes;
};

HasbrouckSnapshot fed(std::size_t window, const Series& s) {
    HasbrouckVAR t(window);
    // The loop is bounded by the returns, so every Series must have as many sizes as returns.
    for (std::size_t i = 0; i < s.returns.size(); ++i) {
        t.on_trade(s.returns[i], s.sizes[i]);
    }
    return t.snapshot();
}

// Signed sizes 1..n rising by one each trade, and every return 0.01 times the previous size.
Series lead_lag(std::size_t n) {
    Series s;
    for (std::size_t i = 0; i < n; ++i) {
        s.sizes.push_back(static_cast<double>(i + 1));
        // The first trade has no previous size, so its return 0.5 follows none.
        s.returns.push_back(i == 0 ? 0.5 : 0.01 * s.sizes[i - 1]);
    }
    return s;
}

TEST(HasbrouckVAR, ImpactOfFlowOnTheNextReturn) {
    const HasbrouckSnapshot s = fed(100, lead_lag(10));
    EXPECT_NEAR(s.permanent_impact, 0.01, 1e-12);
    EXPECT_NEAR(s.temporary_impact, 1.0, 1e-12);
    EXPECT_NEAR(s.information_share, 0.01 / 1.01, 1e-12);

    // Flow that reverses: both impacts are magnitudes.
    Series rev = lead_lag(12);
    // With the signs reversed, the permanent impact is only checked to be positive, since it is
    // reported as a magnitude.
    for (double& b : rev.sizes) {
        b = -b;
    }
    const HasbrouckSnapshot r = fed(100, rev);
    EXPECT_GT(r.permanent_impact, 0.0);
    EXPECT_NEAR(r.temporary_impact, 1.0, 1e-12);
}

TEST(HasbrouckVAR, AllZeroWithoutAnEstimate) {
    Series constant_sizes = lead_lag(12);
    // The vector is assigned 12 entries so that it keeps the same length as the 12 returns.
    constant_sizes.sizes.assign(12, 4.0);
    Series constant_returns = lead_lag(12);
    constant_returns.returns.assign(12, 0.001);
    struct Case {
        const char* name;
        std::size_t window;
        Series series;
    };
    const Case cases[] = {
        {"nine trades", 100, lead_lag(9)},
        {"constant signed sizes", 100, constant_sizes},
        {"constant returns", 100, constant_returns},
        {"window 0", 0, lead_lag(20)},
        {"window 9", 9, lead_lag(20)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fed(c.window, c.series), HasbrouckSnapshot{}) << c.name;
    }
}

TEST(HasbrouckVAR, WindowDropsTheOldestTrades) {
    Series all = lead_lag(15);
    // Of 15 trades, a window of 10 retains indices 5 to 14, so this outlier is evicted and must
    // not change the result.
    all.returns[2] = -3.0;  // falls out of a window of 10
    const Series tail{std::vector<double>(all.returns.begin() + 5, all.returns.end()),
                      std::vector<double>(all.sizes.begin() + 5, all.sizes.end())};
    EXPECT_EQ(fed(10, all), fed(100, tail));
}

TEST(HasbrouckVAR, NonFiniteReturnCarriesThrough) {
    // The return of a non-positive price is not finite; it is kept, not guarded.
    Series s = lead_lag(10);
    // The NaN reaches the permanent impact, while the temporary impact still reads 1.0 and the
    // information share reads 0 rather than NaN.
    s.returns[4] = std::numeric_limits<double>::quiet_NaN();
    const HasbrouckSnapshot r = fed(100, s);
    EXPECT_TRUE(std::isnan(r.permanent_impact));
    EXPECT_NEAR(r.temporary_impact, 1.0, 1e-12);
    EXPECT_EQ(r.information_share, 0.0);
}

}  // namespace
}  // namespace qx
