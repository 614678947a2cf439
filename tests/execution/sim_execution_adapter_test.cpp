// The simulated venue on its own: numbering, partial fills, full buffers, the pending queue.
#include <gtest/gtest.h>

#include <limits>

#include "execution/sim_execution_adapter.h"
#include "execution_test_support.h"

namespace qx::exec {
namespace {

using namespace qx_test;
using Kind = ExecutionError::Kind;

TEST(SimExecutionAdapter, DisconnectedUntilConnected) {
    SimExecutionAdapter sim;
    ExecutionEventBuffer out(8);
    // Before connect, submit, amend and cancel each fail as disconnected and write no event.
    EXPECT_EQ(sim.submit(limit_order("o-1"), out).error().kind, Kind::AdapterDisconnected);
    EXPECT_EQ(sim.amend(amend_of("o-1", "o-2"), out).error().kind, Kind::AdapterDisconnected);
    EXPECT_EQ(sim.cancel(cancel_of("o-1"), out).error().kind, Kind::AdapterDisconnected);
    EXPECT_TRUE(out.empty());
    // Before connect, health reports the adapter name, not connected and zero connects.
    const AdapterHealth before = sim.health();
    EXPECT_EQ(before.name, "simulated");
    EXPECT_FALSE(before.connected);
    EXPECT_EQ(before.connect_count, 0u);

    ASSERT_TRUE(sim.connect());
    const AdapterHealth after = sim.health();
    EXPECT_TRUE(after.connected);
    EXPECT_FALSE(after.degraded);
    EXPECT_EQ(after.connect_count, 1u);
    // One connect marks the adapter connected and not degraded, counts 1 and leaves no error.
    EXPECT_EQ(after.last_error, std::nullopt);
}

TEST(SimExecutionAdapter, PartialFillsFillHalfRoundedDown) {
    SimExecutionAdapter sim;
    ASSERT_TRUE(sim.connect());
    sim.set_partial_fills(true);
    struct Case {
        std::int64_t quantity, filled;
        OrderStatus status;
    };
    // Half the quantity fills, rounded down: 2 gives 1 and 5 gives 2. A quantity of 1 fills whole
    // and ends Filled.
    const Case cases[] = {
        {1, 1, OrderStatus::Filled},  // below 2 the whole quantity fills
        {2, 1, OrderStatus::PartiallyFilled},
        {5, 2, OrderStatus::PartiallyFilled},
    };
    for (const Case& c : cases) {
        // A fresh buffer each round holds exactly the acknowledgement and the fill.
        ExecutionEventBuffer out(2);
        ASSERT_TRUE(sim.submit(limit_order("o", c.quantity, 300), out));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].status, c.status) << c.quantity;
        EXPECT_EQ(out[1].last_qty, c.filled);
        EXPECT_EQ(out[1].cum_qty, c.filled);
        EXPECT_EQ(out[1].leaves_qty, c.quantity - c.filled);
    }
}

TEST(SimExecutionAdapter, NumbersAreTakenEvenWhenTheBufferIsFull) {
    SimExecutionAdapter sim;
    ASSERT_TRUE(sim.connect());
    ExecutionEventBuffer none(0);
    // With no room at all the submit fails, yet it still uses "SIM-1".
    EXPECT_EQ(sim.submit(limit_order("a"), none).error().kind, Kind::EventBufferFull);
    ExecutionEventBuffer one(1);
    // One slot takes the acknowledgement of "b" ("SIM-2"). Its fill does not fit, but it still
    // uses an execution id.
    EXPECT_EQ(sim.submit(limit_order("b"), one).error().kind, Kind::EventBufferFull);
    ASSERT_EQ(one.size(), 1u);  // the acknowledgement stays
    EXPECT_EQ(one[0].venue_order_id.text(), "SIM-2");

    ExecutionEventBuffer two(2);
    ASSERT_TRUE(sim.submit(limit_order("c"), two));
    EXPECT_EQ(two[0].venue_order_id.text(), "SIM-3");
    // "a" produced no fill and "b"'s lost fill took "SIMX-1", so the fill of "c" is "SIMX-2".
    EXPECT_EQ(two[1].execution_id.text(), "SIMX-2") << "the first submit took no execution id";
}

TEST(SimExecutionAdapter, TimestampsAndOriginCopy) {
    SimExecutionAdapter sim;
    ASSERT_TRUE(sim.connect());
    OrderRequest o = limit_order("o");
    // At the largest stamp, the fill's stamp of ts_ns + 1 saturates to the same value. Both events
    // copy the origin stamp.
    o.ts_ns = std::numeric_limits<std::uint64_t>::max();
    o.origin_ts_ns = 123;
    ExecutionEventBuffer out(2);
    ASSERT_TRUE(sim.submit(o, out));
    EXPECT_EQ(out[0].ts_ns, o.ts_ns);
    EXPECT_EQ(out[1].ts_ns, o.ts_ns) << "ts_ns + 1 saturates";
    EXPECT_EQ(out[0].origin_ts_ns, 123u);
    EXPECT_EQ(out[1].origin_ts_ns, 123u);

    AmendRequest a = amend_of("o", "o2");
    ExecutionEventBuffer amend_out(1);
    ASSERT_TRUE(sim.amend(a, amend_out));
    // The one slot already holds the first amend's event, so the second amend fails and the buffer
    // keeps one event.
    EXPECT_EQ(sim.amend(a, amend_out).error().kind, Kind::EventBufferFull);
    EXPECT_EQ(amend_out.size(), 1u);
}

TEST(SimExecutionAdapter, PollMovesPendingEventsAndLosesWhatDoesNotFit) {
    SimExecutionAdapter sim;
    // Pending events are queued without any connect.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sim.enqueue_pending(venue_event(ExecutionType::Informational, "o")));
    }
    ExecutionEventBuffer out(2);
    // Three queued events and room for two: two move and the third is dropped, so the next poll
    // moves nothing.
    EXPECT_EQ(sim.poll(out).error().kind, Kind::EventBufferFull);
    EXPECT_EQ(out.size(), 2u);
    ExecutionEventBuffer later(8);
    EXPECT_EQ(*sim.poll(later), 0u);

    // The queue holds exactly kPendingLimit events, and one more is refused as a full buffer.
    for (std::size_t i = 0; i < SimExecutionAdapter::kPendingLimit; ++i) {
        ASSERT_TRUE(sim.enqueue_pending(venue_event(ExecutionType::Informational, "o")));
    }
    EXPECT_EQ(sim.enqueue_pending(venue_event(ExecutionType::Informational, "o")).error().kind,
              Kind::EventBufferFull);
}

}  // namespace
}  // namespace qx::exec
