#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/acd_model.h"

namespace qx {
namespace {

ACDModel with_durations(std::size_t window, const std::vector<std::uint64_t>& durations) {
    ACDModel m(window);
    std::uint64_t ts = 1'000'000;
    for (std::uint64_t d : durations) {
        m.on_trade(ts + d, ts);
        ts += d;
    }
    return m;
}

TEST(ACDModel, RecordsDurationsBetweenTrades) {
    ACDModel m(100);
    m.on_trade(500, 0);
    EXPECT_EQ(m.duration_count(), 0u) << "no previous trade";
    m.on_trade(1'000, 400);
    m.on_trade(300, 1'000);  // timestamps going backwards record 0, not a wrapped value
    m.on_trade(std::numeric_limits<std::uint64_t>::max(), 1);
    m.on_trade(1, std::numeric_limits<std::uint64_t>::max());
    ASSERT_EQ(m.duration_count(), 4u);
    const AcdSnapshot s = m.snapshot();
    EXPECT_EQ(s.mean_duration_ns, 0.0) << "four durations are not enough";
    EXPECT_EQ(s.intensity, 0.0);
    EXPECT_EQ(s.alpha, 0.0);
    EXPECT_EQ(s.beta, 0.0);
    m.on_trade(2'000, 1'000);
    const double mean = (600.0 + 0.0 + 18446744073709551614.0 + 0.0 + 1000.0) / 5;
    EXPECT_EQ(m.snapshot().mean_duration_ns, mean);
}

TEST(ACDModel, FitsTheGrid) {
    // Expected parameters from an independent evaluation of the quasi-likelihood over the grid.
    struct Case {
        std::vector<std::uint64_t> durations;
        double mean, intensity, alpha, beta;
    };
    const Case cases[] = {
        {{100, 1000, 100, 1000, 100, 5000}, 1216.6666666666667, 0.000821917808219178, 0.3, 0.1},
        {{10, 20, 40, 80, 160, 320, 640}, 181.42857142857142, 0.005511811023622048, 0.3, 0.1},
        {{500, 10, 500, 10, 500, 10, 500}, 290.0, 0.0034482758620689655, 0.4, 0.1},
        // Equal durations: the mean is the duration and the intensity its inverse.
        {{1000, 1000, 1000, 1000, 1000}, 1000.0, 0.001, 0.1, 0.3},
        // A mean below 1 ns: intensity 1; all-zero durations make every pair -inf, so the
        // fallback 0.3 / 0.3 is reported.
        {{0, 0, 0, 0, 0}, 0.0, 1.0, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        const AcdSnapshot s = with_durations(100, c.durations).snapshot();
        EXPECT_EQ(s.mean_duration_ns, c.mean) << c.durations.size();
        EXPECT_DOUBLE_EQ(s.intensity, c.intensity) << c.mean;
        EXPECT_EQ(s.alpha, c.alpha) << c.mean;
        EXPECT_EQ(s.beta, c.beta) << c.mean;
    }
}

TEST(ACDModel, WindowKeepsNewestAndZeroIgnores) {
    const ACDModel m = with_durations(5, {7, 7, 1, 2, 3, 4, 5});
    EXPECT_EQ(m.duration_count(), 5u);
    EXPECT_EQ(m.snapshot().mean_duration_ns, 3.0);

    const ACDModel ignoring = with_durations(0, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(ignoring.duration_count(), 0u);
    EXPECT_EQ(ignoring.snapshot().alpha, 0.0);
}

}  // namespace
}  // namespace qx
