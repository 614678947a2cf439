// Polling: venue events applied on their own, adoption of unknown orders by status reports,
// and what a failure part-way through leaves behind.
#include <gtest/gtest.h>

#include <variant>

#include "execution_test_support.h"

namespace qx::exec {
namespace {

using namespace qx_test;
using Kind = ExecutionError::Kind;

TEST(ExecutionEnginePoll, NothingPendingIsSuccessWithNoEvents) {
    SimEngine e({route()});
    const auto r = e.poll();
    ASSERT_TRUE(r);
    // The value is the number of events taken from the venue.
    EXPECT_EQ(*r, 0u);
    EXPECT_TRUE(e.out.empty());
    EXPECT_EQ(e.journal->size(), 0u);
}

TEST(ExecutionEnginePoll, StatusReportAdoptsAnUnknownOrder) {
    SimEngine e({route()});
    // x-1 was never submitted. The venue reports it as New with 3 filled and 4 leaves at an
    // average of 50.
    ExecutionEvent report = venue_event(ExecutionType::StatusReport, "x-1", OrderStatus::New);
    report.venue_order_id = VenueOrderId::literal("V-77");
    report.cum_qty = 3;
    report.leaves_qty = 4;
    report.avg_price = 50;
    ASSERT_TRUE(e.sim->enqueue_pending(report));
    ASSERT_TRUE(e.poll());
    ASSERT_EQ(e.out.size(), 1u);
    // The report is delivered exactly as the venue sent it.
    EXPECT_EQ(e.out[0], report);

    OrderState want;
    want.client_order_id = ClientOrderId::literal("x-1");
    want.current_client_order_id = want.client_order_id;
    want.account = report.account;
    want.route = report.route;
    want.symbol = report.symbol;
    want.side = OrderSide::Buy;
    want.status = OrderStatus::PendingNew;  // the report itself is not applied
    // 7 is cum_qty 3 plus leaves_qty 4. Leaves starts at the full 7 because the report's fills are
    // not applied.
    want.quantity = 7;
    want.leaves_qty = 7;
    // 5000 is venue_event's timestamp.
    want.updated_ts_ns = 5000;
    ASSERT_NE(e.state("x-1"), std::nullopt);
    EXPECT_EQ(*e.state("x-1"), want);
    // The report's avg_price becomes the ledger price, which prices open notional below: 7 × 50 =
    // 350.
    EXPECT_EQ(e.engine->ledger().price(want.client_order_id), 50);
    // The adopted order has an empty tag, since reports carry none.
    EXPECT_EQ(e.engine->ledger().tag(want.client_order_id), OrderTag{});
    EXPECT_EQ(e.engine->risk_context(route(), ClientOrderId{}).open_notional, 7 * 50);
    EXPECT_EQ(e.engine->metrics().events_applied, 1u);

    // A second report for the now known order goes through the state machine.
    ASSERT_TRUE(e.sim->enqueue_pending(
        venue_event(ExecutionType::StatusReport, "x-1", OrderStatus::Unknown)));
    ASSERT_TRUE(e.poll());
    EXPECT_EQ(e.state("x-1")->status, OrderStatus::Unknown);
    // The second report has zero quantities, yet only the status changes and quantity stays 7.
    EXPECT_EQ(e.state("x-1")->quantity, 7);
}

TEST(ExecutionEnginePoll, OtherEventsForUnknownOrdersAreJournaledAndDeliveredOnly) {
    SimEngine e({route()});
    // A Trade for an identifier that was never submitted or reported.
    ExecutionEvent ghost = venue_event(ExecutionType::Trade, "ghost", OrderStatus::Filled);
    ghost.cum_qty = 1;
    ASSERT_TRUE(e.sim->enqueue_pending(ghost));
    ASSERT_TRUE(e.poll());
    EXPECT_EQ(e.out.size(), 1u);
    EXPECT_EQ(e.journal->size(), 1u);
    // No order is adopted, since only status reports adopt.
    EXPECT_EQ(e.engine->ledger().size(), 0u);
    // The event is still counted as applied.
    EXPECT_EQ(e.engine->metrics().events_applied, 1u);
}

TEST(ExecutionEnginePoll, AnInvalidTransitionStopsTheBatch) {
    SimEngine e({route()});
    ASSERT_TRUE(e.submit(limit_order("o-1")));  // Filled
    const std::size_t journaled = e.journal->size();
    const ExecutionEvent restated =
        venue_event(ExecutionType::Restatement, "o-1", OrderStatus::PartiallyFilled);
    ASSERT_TRUE(e.sim->enqueue_pending(restated));  // accepted, the order stays Filled
    ASSERT_TRUE(e.sim->enqueue_pending(venue_event(ExecutionType::New, "o-1")));  // refused
    ASSERT_TRUE(
        e.sim->enqueue_pending(venue_event(ExecutionType::StatusReport, "x-1", OrderStatus::New)));

    EXPECT_EQ(e.poll().error(),
              ExecutionError::core_error(ExecutionCoreError::invalid_transition()));
    // Events before the failure stay applied, journaled and delivered; the rest are dropped.
    ASSERT_EQ(e.out.size(), 1u);
    EXPECT_EQ(e.out[0], restated);
    EXPECT_EQ(e.journal->size(), journaled + 1);
    // 3 are the submit's ack and fill plus the restatement. The refused New adds nothing.
    EXPECT_EQ(e.engine->metrics().events_applied, 3u);
    EXPECT_EQ(e.state("o-1")->status, OrderStatus::Filled);
    // The restatement moved the timestamp to 5000 while the status stayed Filled.
    EXPECT_EQ(e.state("o-1")->updated_ts_ns, 5000u);
    // The status report behind the failure never reached the engine, so x-1 was not adopted.
    EXPECT_EQ(e.state("x-1"), std::nullopt);
    const auto again = e.poll();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u) << "the venue's queue was emptied by the failed poll";
}

TEST(ExecutionEnginePoll, MoreVenueEventsThanTheScratchLimitAreLost) {
    SimEngine e({route()});
    // kScratchLimit + 1 status reports are queued, one more than the scratch area holds.
    for (std::size_t i = 0; i <= ExecutionEngine::kScratchLimit; ++i) {
        ASSERT_TRUE(e.sim->enqueue_pending(
            venue_event(ExecutionType::StatusReport, "x-" + std::to_string(i))));
    }
    // The whole batch fails before any event is applied: nothing is delivered and no order is
    // adopted.
    EXPECT_EQ(e.poll().error().kind, Kind::EventBufferFull);
    EXPECT_TRUE(e.out.empty());
    EXPECT_EQ(e.engine->ledger().size(), 0u);
    // The excess events are gone too; the next poll finds an empty queue.
    EXPECT_EQ(*e.poll(), 0u);
}

}  // namespace
}  // namespace qx::exec
