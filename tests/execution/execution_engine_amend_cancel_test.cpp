// Amending and cancelling: the checks before the venue, the simulated venue's answers and what
// the state machine makes of them, and re-keying after a replace.
#include <gtest/gtest.h>

#include <variant>

#include "execution_test_support.h"

namespace qx::exec {
namespace {

using namespace qx_test;
using Kind = ExecutionError::Kind;

// The state machine's refusal, as amends and cancels below expect it back; each test compares
// against this one value.
const ExecutionError kInvalidTransition =
    ExecutionError::core_error(ExecutionCoreError::invalid_transition());

// Two routes: r1 capped at 20 lots, and r-killed with its kill switch on. o-1 is then amended in
// ways that must each be refused before the simulated venue is asked.
TEST(ExecutionEngineAmend, RefusalsBeforeTheVenue) {
    RouteConfig r = route();
    // The cap of 20 lets the default 10-lot amends pass, so only the 21-lot amend below trips
    // MaxOrderQty.
    r.max_order_qty = 20;
    RouteConfig killed = route("r-killed");
    killed.kill_switch = true;
    SimEngine e({r, killed});
    ASSERT_TRUE(e.submit(limit_order("o-1")));
    // The journal length after the submit, kept so the checks at the end can show no refusal
    // appended a record.
    const std::size_t journaled = e.journal->size();

    // The quantity is checked first, even for an unknown order; the price never is.
    EXPECT_EQ(e.amend(amend_of("nope", "o-2", 0)).error(),
              ExecutionError::core_error(ExecutionCoreError::quantity_not_positive()));
    // "nope" has a positive quantity but no held order. The expected kind is RouteNotFound, the
    // same as for an unknown route, not a separate one.
    EXPECT_EQ(e.amend(amend_of("nope", "o-2")).error().kind, Kind::RouteNotFound);
    AmendRequest elsewhere = amend_of("o-1", "o-2");
    // o-1 exists on r1, but the amend names a route the engine was never given.
    elsewhere.route = RouteId::literal("nowhere");
    EXPECT_EQ(e.amend(elsewhere).error().kind, Kind::RouteNotFound);

    // Risk refusals produce no event and no journal record, but are counted.
    EXPECT_EQ(e.amend(amend_of("o-1", "o-1")).error(),
              ExecutionError::risk_rejected(RiskRejectReason::DuplicateClientOrderId));
    // The amend o-1 to o-1 above reuses a held identifier. Here o-2 is fresh, so only the 21 lots
    // against the cap of 20 can refuse it.
    EXPECT_EQ(e.amend(amend_of("o-1", "o-2", 21)).error(),
              ExecutionError::risk_rejected(RiskRejectReason::MaxOrderQty));
    AmendRequest on_killed = amend_of("o-1", "o-2");
    // Only the route changes, so the killed route's kill switch is the sole reason to refuse; o-1
    // itself lives on r1.
    on_killed.route = killed.route;
    EXPECT_EQ(e.amend(on_killed).error(),
              ExecutionError::risk_rejected(RiskRejectReason::KillSwitch));
    EXPECT_TRUE(e.out.empty());
    EXPECT_EQ(e.journal->size(), journaled);
    // Exactly the three risk refusals are counted; the quantity and route failures above add
    // nothing here.
    EXPECT_EQ(e.engine->metrics().risk_rejects, 3u);
    // No refused amend counts as sent.
    EXPECT_EQ(e.engine->metrics().amends_sent, 0u);
}

// o-1 fills completely. Partial fills are then turned on so p-1 ends PartiallyFilled. The loop
// shows the simulated venue's answer to an amend is refused by the state machine in both states.
TEST(ExecutionEngineAmend, SimulatedVenueAmendFailsUnlessPendingReplace) {
    SimEngine e({route()});
    ASSERT_TRUE(e.submit(limit_order("o-1")));
    e.sim->set_partial_fills(true);
    ASSERT_TRUE(e.submit(limit_order("p-1")));
    for (const char* orig : {"o-1", "p-1"}) {  // Filled, then PartiallyFilled
        // A copy of the state before the amend, compared afterwards to show the failed amend
        // changed nothing.
        const OrderState before = *e.state(orig);
        const std::size_t journaled = e.journal->size();
        // The new identifier is the old one plus "-new", for example "o-1-new", and the kept
        // amended price is looked up under it below.
        const auto r = e.amend(amend_of(orig, std::string(orig) + "-new"));
        // The failure is the state machine's invalid transition, not an adapter error, so the
        // venue was reached and its answer was refused when applied.
        EXPECT_EQ(r.error(), kInvalidTransition) << orig;
        EXPECT_EQ(r.error().message(), "execution core error: invalid order state transition");
        // No event is handed to the caller, although the venue answered.
        EXPECT_TRUE(e.out.empty());
        EXPECT_EQ(*e.state(orig), before);
        // The command was journaled and the amended price kept before the venue answered.
        ASSERT_EQ(e.journal->size(), journaled + 1);
        EXPECT_EQ(std::get<JournalCommand>((*e.journal)[journaled]).kind,
                  JournalCommandKind::Amend);
        // 105 is amend_of's default new price. It stays in the ledger under the new identifier
        // even though the amend failed.
        EXPECT_EQ(e.engine->ledger().amended_price(id<40>(std::string(orig) + "-new")), 105);
    }
    // Both attempts count as sent, so the counter rises once the checks pass, whatever the venue
    // then answers.
    EXPECT_EQ(e.engine->metrics().amends_sent, 2u);
}

// A polled venue event puts o-1 in PendingReplace, then an amend to o-2 gets the simulated venue's
// Replaced answer. The order, its ledger entries and its notional move to the new identifier.
TEST(ExecutionEngineAmend, ReplaceOfAPendingReplaceOrderReKeysIt) {
    SimEngine e({route()});
    e.sim->set_partial_fills(true);
    ASSERT_TRUE(e.submit(limit_order("o-1", 10, 100)));  // 5 filled, 5 open
    // A queued event reaches the engine only on the next poll, which is why poll runs before the
    // status is checked.
    ASSERT_TRUE(e.sim->enqueue_pending(venue_event(ExecutionType::PendingReplace, "o-1")));
    ASSERT_TRUE(e.poll());
    ASSERT_EQ(e.state("o-1")->status, OrderStatus::PendingReplace);

    // 8 lots at 105 replace the original 10 at 100.
    ASSERT_TRUE(e.amend(amend_of("o-1", "o-2", 8, 105)));
    ASSERT_EQ(e.out.size(), 1u);
    const ExecutionEvent& replaced = e.out[0];
    EXPECT_EQ(replaced.kind, ExecutionType::Replaced);
    EXPECT_EQ(replaced.status, OrderStatus::Replaced);
    EXPECT_EQ(replaced.client_order_id.text(), "o-2");
    EXPECT_EQ(replaced.orig_client_order_id.text(), "o-1");
    // SIM-1 is the venue id from the submit above, carried into the Replaced event.
    EXPECT_EQ(replaced.venue_order_id.text(), "SIM-1");
    EXPECT_EQ(replaced.leaves_qty, 8);
    EXPECT_EQ(replaced.avg_price, 105);
    // The Replaced event reports no fills although 5 lots filled earlier, and the stored
    // filled_qty below follows the event.
    EXPECT_EQ(replaced.cum_qty, 0);
    // amend_of sets no origin time and the event carries 0; 2000 is the amend's own timestamp.
    EXPECT_EQ(replaced.origin_ts_ns, 0u);
    EXPECT_EQ(replaced.ts_ns, 2000u);

    EXPECT_EQ(e.state("o-1"), std::nullopt) << "found under the new identifier only";
    const std::optional<OrderState> s = e.state("o-2");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->client_order_id.text(), "o-2");
    EXPECT_EQ(s->current_client_order_id.text(), "o-2");
    EXPECT_EQ(s->status, OrderStatus::Replaced);
    EXPECT_EQ(s->quantity, 8);
    EXPECT_EQ(s->filled_qty, 0);  // as the simulated venue reports it
    const OrderLedger& ledger = e.engine->ledger();
    // Price and tag move from o-1 to o-2, and the amended price no longer shows as a separate
    // entry under o-2.
    EXPECT_EQ(ledger.price(id<40>("o-2")), 105);
    EXPECT_EQ(ledger.price(id<40>("o-1")), std::nullopt);
    EXPECT_EQ(ledger.amended_price(id<40>("o-2")), std::nullopt);
    EXPECT_EQ(ledger.tag(id<40>("o-2")), OrderTag::literal("tag-1"));
    EXPECT_EQ(ledger.tag(id<40>("o-1")), std::nullopt);
    // Open notional is now 8 leaves at 105, which is 840; the 5 lots that stayed open at 100
    // before (500) no longer count.
    EXPECT_EQ(e.engine->risk_context(route(), ClientOrderId{}).open_notional, 8 * 105);
    EXPECT_EQ(e.engine->metrics().amends_sent, 1u);
}

// The killed route has its own route id r-killed. No order or cancel in this test names it, since
// the builders default to r1.
TEST(ExecutionEngineCancel, CancelsOpenOrdersAndRefusesTerminalOnes) {
    RouteConfig killed = route();
    killed.kill_switch = true;
    killed.route = RouteId::literal("r-killed");
    SimEngine e({route(), killed});
    // f-1 fills completely before partial fills are turned on; p-1 then stays PartiallyFilled with
    // 5 of 10 open.
    ASSERT_TRUE(e.submit(limit_order("f-1")));
    e.sim->set_partial_fills(true);
    ASSERT_TRUE(e.submit(limit_order("p-1", 10, 100)));

    const std::size_t journaled = e.journal->size();
    // A Filled order cannot be cancelled. The refusal comes from the state machine after the
    // command was journaled, as the check below shows.
    EXPECT_EQ(e.cancel(cancel_of("f-1")).error(), kInvalidTransition);
    EXPECT_TRUE(e.out.empty());
    EXPECT_EQ(e.state("f-1")->status, OrderStatus::Filled);
    EXPECT_EQ(e.journal->size(), journaled + 1) << "the cancel command is journaled";

    // A cancel identifier c-2, distinct from the default, shows that the Canceled event carries
    // the cancel's id and the original id in separate fields.
    CancelRequest c = cancel_of("p-1", "c-2");
    // SIM-2 is the venue id the simulated venue gave p-1, the second order on this engine.
    c.venue_order_id = VenueOrderId::literal("SIM-2");
    ASSERT_TRUE(e.cancel(c));
    ASSERT_EQ(e.out.size(), 1u);
    ExecutionEvent want;
    want.kind = ExecutionType::Canceled;
    want.status = OrderStatus::Canceled;
    want.client_order_id = ClientOrderId::literal("c-2");
    want.orig_client_order_id = ClientOrderId::literal("p-1");
    want.venue_order_id = VenueOrderId::literal("SIM-2");
    want.account = c.account;
    want.route = c.route;
    want.symbol = c.symbol;
    // 3000 is cancel_of's timestamp. Origin time, quantities and prices stay at their defaults in
    // the expected event.
    want.ts_ns = 3000;
    EXPECT_EQ(e.out[0], want);
    const std::optional<OrderState> s = e.state("p-1");
    EXPECT_EQ(s->status, OrderStatus::Canceled);
    // The Canceled event carries zero fills, so filled_qty ends at 0 although 5 lots had filled;
    // quantity keeps the original 10.
    EXPECT_EQ(s->filled_qty, 0);
    EXPECT_EQ(s->leaves_qty, 0);
    EXPECT_EQ(s->avg_price, 0);
    EXPECT_EQ(s->quantity, 10);
    // Both cancels count as sent, including the one refused on f-1.
    EXPECT_EQ(e.engine->metrics().cancels_sent, 2u);
    // With p-1 Canceled, r1 has no open orders left.
    EXPECT_EQ(e.engine->risk_context(route(), ClientOrderId{}).open_orders, 0u);
}

// cancel_of always names r1, built here with its kill switch on and a one-order cap. p-1 is
// submitted on the separate route "open".
TEST(ExecutionEngineCancel, NeverRiskCheckedButTheOrderAndRouteMustExist) {
    RouteConfig killed = route();  // route r1, which cancel_of names
    killed.kill_switch = true;
    killed.max_open_orders = 1;
    SimEngine e({route("open"), killed});
    e.sim->set_partial_fills(true);
    ASSERT_TRUE(e.submit(limit_order("p-1", 10, 100, "open")));

    // The test expects RouteNotFound for an identifier the engine holds no order for.
    EXPECT_EQ(e.cancel(cancel_of("nope")).error().kind, Kind::RouteNotFound);
    CancelRequest elsewhere = cancel_of("p-1");
    elsewhere.route = RouteId::literal("nowhere");
    EXPECT_EQ(e.cancel(elsewhere).error().kind, Kind::RouteNotFound);

    EXPECT_TRUE(e.cancel(cancel_of("p-1")));  // through the killed, full route
    EXPECT_EQ(e.state("p-1")->status, OrderStatus::Canceled);
    // Neither the kill switch nor the open-order cap of r1 was consulted, so no risk reject was
    // counted.
    EXPECT_EQ(e.engine->metrics().risk_rejects, 0u);
}

}  // namespace
}  // namespace qx::exec
