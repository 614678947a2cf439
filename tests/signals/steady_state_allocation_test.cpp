// The per-trade chain the engine runs (classify, derive inputs, accumulate, evaluate the live
// signal, refresh the cached explanation text) allocates nothing once its storage is warm.
#include <gtest/gtest.h>

#include <string>

#include "core/analytics_accumulator.h"
#include "core/trade_classifier.h"
#include "core/trade_inputs.h"
#include "signals/leaf_signals.h"
#include "signals/signal_json_style.h"

#include "helpers/counting_allocator.h"

namespace qx {
namespace {

TEST(SteadyState, PerTradeChainDoesNotAllocate) {
    // When the build does not count allocations, the test is skipped rather than passed.
    if (!qx_test::kAllocationsCounted) {
        GTEST_SKIP() << "allocations are not counted in this build";
    }
    AnalyticsAccumulator acc;
    TradeClassifier classifier;
    DeltaMomentumSignal signal(100);
    SignalSnapshot stored;
    SignalExplanation scratch;
    std::string explanation_text;
    std::int64_t checksum = 0;

    // Multiplying by 7919 mod 400 spreads prices over 1000..1399, and sizes cycle through 1..13.
    // Every fifth trade takes the blocked path, so both ways of filling the explanation run during
    // the measured loop.
    auto one_trade = [&](std::uint64_t i) {
        const std::int64_t price = 1000 + static_cast<std::int64_t>((i * 7919) % 400);
        const std::int64_t size = 1 + static_cast<std::int64_t>(i % 13);
        const TradeDirection d = classifier.classify(price, size, price - 1, price + 1);
        const TradeInputs in = derive_trade_inputs(d, price, size, &acc);
        acc.on_trade(price, size, i % 3 == 0 ? Side::Bid : Side::Ask, i);
        signal.on_analytics(acc.snapshot());
        signal.snapshot_into(stored);
        if (i % 5 == 0) {  // now and then the quality gate blocks
            stored.state = SignalState::Blocked;
            stored.reason.assign("blocked_by_quality_gate");
            scratch.assign_from_snapshot(stored, SignalReasonCode::QualityBlocked);
        } else {
            signal.explain_into(scratch);
        }
        // The text is cleared rather than recreated, so its existing capacity is reused.
        explanation_text.clear();
        JsonWriter w(explanation_text, kSignalJsonStyle);
        write_signal_explanation_json(w, scratch);
        checksum += in.trade_delta + static_cast<std::int64_t>(explanation_text.size());
    };

    std::uint64_t i = 0;
    // The warm-up runs RecentTrades::kDefaultCapacity + 5000 trades. Any storage sized by that
    // capacity fills before counting starts, and the strings reach their working size.
    for (; i < RecentTrades::kDefaultCapacity + 5000; ++i) {
        one_trade(i);
    }
    long allocations = 0;
    {
        // Only allocations made while the counter is in scope are counted. The 20000 measured
        // trades continue the same index sequence.
        qx_test::CountAllocations counter;
        for (std::uint64_t end = i + 20000; i < end; ++i) {
            one_trade(i);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    // The checksum uses each trade's results, so the work is actually consumed.
    EXPECT_NE(checksum, 0);
}

}  // namespace
}  // namespace qx
