/*
 * Feeds effective, realised and quoted spreads into SpreadDecomposition and compares whole
 * snapshots against expected values. The cases cover the clamped adverse-selection part, the pin
 * ratio with denominators at or below 0, means over several trades, and the window.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/spread_decomposition.h"

namespace qx {
namespace {

struct Spreads {
    double effective, realised, quoted;
};

SpreadDecompositionSnapshot fed(std::size_t window, const std::vector<Spreads>& trades) {
    SpreadDecomposition t(window);
    for (const Spreads& s : trades) {
        t.on_spread(s.effective, s.realised, s.quoted);
    }
    return t.snapshot();
}

TEST(SpreadDecomposition, Components) {
    struct Case {
        const char* name;
        std::vector<Spreads> trades;
        SpreadDecompositionSnapshot want;
    };
    // In the one-trade case, 0.75 is 75 over half the effective spread of 200. The two-trade case
    // has the same means, 200 and 50, and so gives the same snapshot.
    const Case cases[] = {
        {"no trades", {}, {0, 0, 0, 0}},
        {"one trade", {{200, 50, 500}}, {75, 25, 50, 0.75}},
        {"means over the trades", {{100, 0, 500}, {300, 100, 500}}, {75, 25, 50, 0.75}},
        // Realised above effective: adverse selection clamps to 0 but pin uses the unclamped
        // part, so it turns negative.
        {"realised above effective", {{50, 200, 0}}, {0, 100, 0, -3}},
        {"pin denominator negative", {{-100, 0, 0}}, {0, 0, 100, 0}},
        {"pin denominator exactly 0", {{0, 100, 0}}, {0, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fed(100, c.trades), c.want) << c.name;
    }
}

TEST(SpreadDecomposition, Window) {
    // A window of 1 keeps only the newest trade, so it matches that trade fed alone.
    EXPECT_EQ(fed(1, {{900, 900, 900}, {200, 50, 500}}), fed(100, {{200, 50, 500}}));
    EXPECT_EQ(fed(0, {{200, 50, 500}}), SpreadDecompositionSnapshot{});
}

}  // namespace
}  // namespace qx
