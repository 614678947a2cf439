// The ledger's compact rows: a replace onto an identifier the ledger already holds leaves one
// order there and gives the other row back, and the orders stored after that (in the reused
// row) keep their own identifiers, tags, prices and states, as lookups and walks report them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "execution_test_support.h"

namespace qx::exec {
namespace {

using namespace qx_test;

TEST(OrderLedgerRows, ReplaceOntoAHeldIdentifierThenNewOrdersKeepTheirOwnFields) {
    SimEngine e({route()});
    e.sim->set_partial_fills(true);  // orders stay open
    ASSERT_TRUE(e.submit(limit_order("a", 10, 100)));
    ASSERT_TRUE(e.submit(limit_order("b", 20, 200)));

    // The venue replaces "a" with the identifier "b" already holds.
    ASSERT_TRUE(e.sim->enqueue_pending(venue_event(ExecutionType::PendingReplace, "a")));
    ExecutionEvent replaced = venue_event(ExecutionType::Replaced, "b", OrderStatus::Replaced);
    replaced.orig_client_order_id = id<40>("a");
    replaced.leaves_qty = 4;
    replaced.avg_price = 101;
    ASSERT_TRUE(e.sim->enqueue_pending(replaced));
    const auto polled = e.poll();
    ASSERT_TRUE(polled);
    ASSERT_EQ(*polled, 2u);

    OrderRequest c = limit_order("c-with-a-longer-identifier", 30, 300);
    c.tag = OrderTag::literal("tag-c");
    ASSERT_TRUE(e.submit(c));

    const OrderLedger& ledger = e.engine->ledger();
    EXPECT_EQ(ledger.size(), 2u);
    EXPECT_EQ(e.state("a"), std::nullopt);
    ASSERT_NE(e.state("b"), std::nullopt);
    EXPECT_EQ(e.state("b")->leaves_qty, 4);
    EXPECT_EQ(e.state("b")->venue_order_id.text(), "SIM-1") << "the order of \"a\" moved";
    EXPECT_EQ(ledger.price(id<40>("b")), 101);
    EXPECT_EQ(ledger.tag(id<40>("b")), OrderTag::literal("tag-1"));
    const std::optional<OrderState> s = e.state("c-with-a-longer-identifier");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->current_client_order_id, c.client_order_id);
    EXPECT_EQ(s->venue_order_id.text(), "SIM-3");
    EXPECT_EQ(s->status, OrderStatus::PartiallyFilled);
    EXPECT_EQ(s->account, c.account);
    EXPECT_EQ(s->symbol, c.symbol);
    EXPECT_EQ(ledger.price(c.client_order_id), 300);
    EXPECT_EQ(ledger.tag(c.client_order_id), OrderTag::literal("tag-c"));

    std::map<std::string, OrderState> walked;
    ledger.for_each([&](const ClientOrderId& key, const OrderState& state) {
        EXPECT_EQ(key, state.client_order_id);
        walked[std::string(key.text())] = state;
    });
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked.at("b").leaves_qty, 4);
    EXPECT_EQ(walked.at("c-with-a-longer-identifier"), *e.state("c-with-a-longer-identifier"));
    // Open: "b" at 101 x 4 and "c" at 300 x 15.
    EXPECT_EQ(ledger.open_exposure(route_key(route())).open_orders, 2u);
    EXPECT_EQ(ledger.open_exposure(route_key(route())).open_notional, 101 * 4 + 300 * 15);
}

}  // namespace
}  // namespace qx::exec
