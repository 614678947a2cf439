/*
 * Tests AlmgrenChriss by feeding price-change and signed-size pairs and checking that the snapshot
 * splits the magnitude of the fitted slope into 0.3 permanent and 0.7 temporary coefficients. line
 * builds exactly linear data, so the slope each case expects is known. Other cases expect an
 * all-zero snapshot when fewer than ten trades are held or when the sizes never vary, and a
 * windowed run must match a run on just the retained tail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/almgren_chriss.h"

namespace qx {
namespace {

struct Trade {
    double price_change, signed_size;
};

// A fresh estimator per call, with one snapshot after every trade has been fed.
AlmgrenChrissSnapshot fed(std::size_t window, const std::vector<Trade>& trades) {
    AlmgrenChriss t(window);
    for (const Trade& trade : trades) {
        t.on_trade(trade.price_change, trade.signed_size);
    }
    return t.snapshot();
}

// Price changes slope * size + 7 over signed sizes first, first + 1, ...
std::vector<Trade> line(std::size_t n, double slope, double first = 1.0) {
    std::vector<Trade> trades;
    for (std::size_t i = 0; i < n; ++i) {
        const double size = first + static_cast<double>(i);
        // The constant 7 shifts every price change, yet the expected coefficients depend only on
        // the slope.
        trades.push_back({slope * size + 7.0, size});
    }
    return trades;
}

TEST(AlmgrenChriss, SplitsTheSlopeMagnitude) {
    struct Case {
        const char* name;
        double slope;
    };
    const Case cases[] = {{"rising", 3.0}, {"falling", -2.0}, {"flat", 0.0}};
    for (const Case& c : cases) {
        // Sizes run from -4 to 5, so both signs appear. For slope -2 the expected values are 0.3·2
        // = 0.6 and 0.7·2 = 1.4.
        const AlmgrenChrissSnapshot s = fed(100, line(10, c.slope, -4.0));
        EXPECT_NEAR(s.permanent_impact_coef, 0.3 * std::abs(c.slope), 1e-12) << c.name;
        EXPECT_NEAR(s.temporary_impact_coef, 0.7 * std::abs(c.slope), 1e-12) << c.name;
    }
}

TEST(AlmgrenChriss, AllZeroWithoutAnEstimate) {
    struct Case {
        const char* name;
        std::size_t window;
        std::vector<Trade> trades;
    };
    // Window 9 can never hold more than nine trades, so it behaves like the nine-trade case.
    // Constant sizes leave no variation to fit a slope against.
    const Case cases[] = {
        {"nine trades", 100, line(9, 3.0)},
        {"constant signed sizes", 100, std::vector<Trade>(12, Trade{1.0, 5.0})},
        {"window 0", 0, line(20, 3.0)},
        {"window 9", 9, line(20, 3.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fed(c.window, c.trades), AlmgrenChrissSnapshot{}) << c.name;
    }
}

TEST(AlmgrenChriss, WindowDropsTheOldestTrades) {
    // Sizes are 1 to 14. A window of 10 retains trades 4 to 13, so the outlier at index 1 is
    // evicted and the result equals the tail alone, with 0.3·2 = 0.6.
    std::vector<Trade> all = line(14, 2.0);
    all[1].price_change = 500.0;  // falls out of a window of 10
    const std::vector<Trade> tail(all.begin() + 4, all.end());
    EXPECT_EQ(fed(10, all), fed(100, tail));
    EXPECT_NEAR(fed(10, all).permanent_impact_coef, 0.6, 1e-12);
}

}  // namespace
}  // namespace qx
