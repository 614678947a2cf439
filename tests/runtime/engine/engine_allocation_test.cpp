// Pushing events through the C interface allocates nothing in steady state when no callback
// is registered: state is found by borrowed symbol text and every buffer is reused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/recent_trades.h"
#include "qx/qx.h"

#include "helpers/counting_allocator.h"
#include "helpers/scratch_dir.h"

namespace qx {
namespace {

// When the build cannot count allocations, the test is skipped instead of passing vacuously.
TEST(EngineSteadyState, IngestDoesNotAllocate) {
    if (!qx_test::kAllocationsCounted) {
        GTEST_SKIP() << "allocations are not counted in this build";
    }
    const qx_test::ScratchDir scratch("qx-alloc-");
    const std::string& dir = scratch.path();
    const std::string config = dir + "/c.json";
    // The config only moves the audit log into the scratch directory, so nothing is written
    // outside it.
    std::ofstream(config) << "{\"audit_log_path\":\"" << dir << "/audit.log\"}";
    qx_engine_config_t c{};
    c.config_path = config.c_str();
    qx_engine_t* engine = nullptr;
    ASSERT_EQ(qx_engine_create(&c, &engine), QX_STATUS_OK);
    ASSERT_EQ(qx_engine_start(engine), QX_STATUS_OK);

    // The third symbol is long enough to overflow typical small-string storage, so building a
    // std::string key from it would allocate.
    const char* symbols[] = {"ESZ6", "NQZ6", "A-LONGER-SYMBOL-NAME-THAN-SSO"};
    // Book updates alternate side and cycle through ten levels and prices, and the trade side
    // flips every two pushes. This mix reaches updates, replacements and both sides.
    auto push = [&](std::uint64_t i) {
        const char* s = symbols[i % 3];
        const qx_book_update_t u{{"CME", s, 0},
                                 static_cast<uint32_t>(i & 1),
                                 static_cast<uint16_t>(i % 10),
                                 1000 + static_cast<int64_t>(i % 10),
                                 static_cast<int64_t>(10 + i % 50),
                                 0,
                                 0,
                                 1,
                                 2};
        ASSERT_EQ(qx_ingest_book(engine, &u, 0), QX_STATUS_OK);
        const qx_trade_t t{{"CME", s, 0},
                           1000 + static_cast<int64_t>(i % 7),
                           3,
                           static_cast<uint32_t>((i / 2) & 1),
                           0,
                           i,
                           i};
        ASSERT_EQ(qx_ingest_trade(engine, &t, 0), QX_STATUS_OK);
    };
    std::uint64_t i = 0;
    // Warm up until every instrument's recent-trade ring is full.
    for (; i < 3 * (RecentTrades::kDefaultCapacity + 100); ++i) {
        push(i);
    }
    long allocations = 0;
    {
        // The counter counts only while it is in scope, so the count is read before the block
        // closes, and warm-up allocations are excluded.
        qx_test::CountAllocations counter;
        for (std::uint64_t end = i + 30000; i < end; ++i) {
            push(i);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    qx_engine_destroy(engine);
}

}  // namespace
}  // namespace qx
