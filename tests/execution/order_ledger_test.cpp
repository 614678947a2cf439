// The running open-exposure totals against a full scan of the held orders, over long random
// runs of submits, cancels, amends and venue events (replaces onto held identifiers,
// adoptions, restatements that reopen terminal orders).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "execution_test_support.h"

namespace qx::exec {
namespace {

using namespace qx_test;

// What the totals must equal: every open order of the route, price x leaves, wrapping.
OpenExposure scan(const OrderLedger& ledger, const RouteKey& key) {
    // Each open order of the route adds one to the count and its exposure price times its leaves
    // to the notional.
    OpenExposure e;
    // Terminal orders are skipped, and so is every order whose account, route or symbol differs
    // from the key. That keeps "r1" under "acct" and "r1" under "acct-2" as separate totals.
    ledger.for_each([&](const ClientOrderId&, const OrderState& s) {
        if (is_terminal(s.status) || s.account != key.account || s.route != key.route ||
            s.symbol != key.symbol) {
            return;
        }
        e.open_orders += 1;
        // Priced with ledger.exposure_price rather than a field of the request, widened before the
        // multiply and summed with wrapping, so the scan and the running totals agree even on
        // negative or extreme values.
        e.open_notional =
            wrapping_add(e.open_notional, widening_mul(ledger.exposure_price(s), s.leaves_qty));
    });
    return e;
}

TEST(OrderLedger, RunningTotalsEqualAFullScan) {
    // Three routes, two of which share the name "r1" under different accounts.
    const std::vector<RouteConfig> routes = {route("r1"), route("r2"), route("r1", "acct-2")};
    SimEngine e(routes);
    // A fixed seed makes the run repeatable, and a failure names the step where the totals first
    // differ.
    std::mt19937_64 rng(20240611);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Only 40 identifiers, so submits often collide with held orders, and cancels, replaces and
    // venue events usually land on existing ones.
    const auto some_id = [&] { return "o-" + std::to_string(pick(40)); };
    const std::string route_names[] = {"r1", "r2"};
    const std::string accounts[] = {"acct", "acct-2"};

    // Counts replaces that moved an order from one identifier to another. The check at the end
    // proves the run reached that path.
    int rekeyed = 0;
    for (int step = 0; step < 4000; ++step) {
        const std::string& rn = route_names[pick(2)];
        const std::string& acct = accounts[pick(2)];
        // Of eight outcomes, two submit, one cancels, two replace and three send some other venue
        // event.
        switch (pick(8)) {
            case 0:
            case 1: {
                // Partial fills two times in three leave orders open with leaves. Otherwise they
                // fill at once and turn terminal.
                e.sim->set_partial_fills(pick(3) != 0);
                (void)e.submit(limit_order(some_id(), 1 + pick(20),
                                           pick(5) == 0 ? -7 : 90 + pick(20), rn, acct));
                break;
            }
            case 2: {
                CancelRequest c = cancel_of(some_id());
                c.route = id<32>(rn);
                (void)e.cancel(c);
                break;
            }
            case 3:
            case 4: {
                // A replace in two steps, through the engine (the amended price applies) or
                // straight from the venue onto any identifier, held ones included.
                const std::string from = some_id(), to = some_id();
                ASSERT_TRUE(
                    e.sim->enqueue_pending(venue_event(ExecutionType::PendingReplace, from)));
                (void)e.poll();
                // Read before the second step, because that step changes or removes the state of
                // "from".
                const bool pending =
                    e.state(from) && e.state(from)->status == OrderStatus::PendingReplace;
                if (pick(2)) {
                    (void)e.amend(amend_of(from, to, 1 + pick(20), 80 + pick(40)));
                } else {
                    ExecutionEvent v =
                        venue_event(ExecutionType::Replaced, to, OrderStatus::Replaced);
                    v.orig_client_order_id = id<40>(from);
                    v.cum_qty = pick(5);
                    v.leaves_qty = pick(10);
                    v.avg_price = 95 + pick(10);
                    ASSERT_TRUE(e.sim->enqueue_pending(v));
                    (void)e.poll();
                }
                // Counted only when "from" was pending, the identifiers differ, and afterwards
                // "to" is held and "from" is not.
                if (pending && from != to && e.state(to) != std::nullopt &&
                    e.state(from) == std::nullopt) {
                    ++rekeyed;
                }
                break;
            }
            default: {
                // Any other venue event on its own.
                static constexpr ExecutionType kKinds[] = {
                    ExecutionType::StatusReport,   ExecutionType::Restatement,
                    ExecutionType::Trade,          ExecutionType::PendingCancel,
                    ExecutionType::CancelRejected, ExecutionType::Expired,
                    ExecutionType::Replaced,       ExecutionType::New};
                ExecutionEvent v =
                    venue_event(kKinds[pick(8)], some_id(), static_cast<OrderStatus>(1 + pick(12)));
                // Half the events name an earlier identifier, which may be a held order.
                v.orig_client_order_id = pick(2) ? id<40>(some_id()) : ClientOrderId{};
                v.account = id<32>(acct);
                v.route = id<32>(rn);
                v.cum_qty = pick(10);
                // Leaves run from -2 to 7, so negative leaves reach the totals too.
                v.leaves_qty = pick(10) - 2;
                v.avg_price = 100 + pick(10);
                ASSERT_TRUE(e.sim->enqueue_pending(v));
                (void)e.poll();
                break;
            }
        }
        // After every step, each route's running totals must equal a fresh scan, and the first
        // mismatch stops the test.
        for (const RouteConfig& r : routes) {
            const RouteKey key = route_key(r);
            const OpenExposure running = e.engine->ledger().open_exposure(key);
            const OpenExposure full = scan(e.engine->ledger(), key);
            ASSERT_EQ(running.open_orders, full.open_orders) << "step " << step;
            ASSERT_TRUE(running.open_notional == full.open_notional) << "step " << step;
        }
    }
    EXPECT_GT(e.engine->ledger().size(), 20u);
    EXPECT_GT(rekeyed, 20) << "the run must exercise re-keying";
}

}  // namespace
}  // namespace qx::exec
