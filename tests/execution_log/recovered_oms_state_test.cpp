// Recovery's own event rules (one table against the order they change), the order key, the
// Replaced move, and the order list checked against a plain vector under random operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "execution_log/recovered_oms_state.h"
#include "execution_log/recovery_fixtures.h"

namespace qx::exec {
namespace {

using qx_test::event;
using qx_test::order_id;
using qx_test::order_state;

// Sentinel in the expected column meaning the event must be refused with the core
// invalid-transition error; no uint8_t status converted to int can equal -1, so it never collides
// with a real expected status.
constexpr int kCoreFailure = -1;

// Collects client order ids in the order for_each visits the orders, so tests can compare list
// order against a plain vector of strings.
std::vector<std::string> ids_in_order(const RecoveredOrderList& list) {
    std::vector<std::string> out;
    list.for_each([&](const OrderState& o) { out.emplace_back(o.client_order_id.text()); });
    return out;
}

// Each row starts a fresh one-order list at the given status and applies one event; a refused
// event must leave the order equal to its copy from before, and an accepted one must set the
// expected status and stamp updated_ts_ns with the event time (500 by default, against 1 from
// order_state).
TEST(ApplyRecoveredEvent, StatusTable) {
    struct Row {
        const char* what;
        std::uint8_t start;  // the order's status; its quantity is 10
        qx_test::EventFields event;
        int expected;  // resulting status, or kCoreFailure
    };
    // Rows also pin down what is not checked: a Trade on a Canceled order and a PendingCancel on a
    // PendingNew order are accepted, and a Trade counts as partial whenever leaves is not exactly
    // 0, even when it is negative; of these Trade rows, only cum 11 above the quantity of 10 is
    // refused.
    const Row rows[] = {
        {"New acknowledges a PendingNew order", 1, {.kind = 1, .leaves = 10}, 2},
        {"New on an order already New", 2, {.kind = 1, .leaves = 10}, kCoreFailure},
        {"New on a Filled order", 4, {.kind = 1}, kCoreFailure},
        {"Trade with leaves 0 fills", 2, {.kind = 3, .cum = 10, .leaves = 0}, 4},
        {"Trade with leaves left is partial", 2, {.kind = 3, .cum = 4, .leaves = 6}, 3},
        {"Trade with negative leaves is partial", 2, {.kind = 3, .cum = 4, .leaves = -1}, 3},
        {"Trade above the quantity", 2, {.kind = 3, .cum = 11, .leaves = 0}, kCoreFailure},
        {"Trade on a Canceled order (no terminal check)", 6, {.kind = 3, .cum = 2, .leaves = 8}, 3},
        {"PendingCancel on PendingNew (no precondition)", 1, {.kind = 4}, 5},
        {"PendingCancel on PendingCancel", 5, {.kind = 4}, 5},
        {"Canceled on a Filled order", 4, {.kind = 5, .status = 4, .cum = 10}, 6},
        {"PendingReplace on PendingCancel", 5, {.kind = 7}, 7},
        {"Rejected takes the status it carries", 1, {.kind = 2, .status = 9}, 9},
        {"Rejected carrying New stays New", 1, {.kind = 2, .status = 2}, 2},
        {"Expired carrying PartiallyFilled", 2, {.kind = 10, .status = 3}, 3},
        {"CancelRejected carrying New", 5, {.kind = 6, .status = 2}, 2},
        {"ReplaceRejected carrying PartiallyFilled", 7, {.kind = 9, .status = 3}, 3},
        {"Restatement carrying Restated", 4, {.kind = 11, .status = 11}, 11},
        {"StatusReport carrying Filled", 2, {.kind = 12, .status = 4, .cum = 10}, 4},
        {"StatusReport carrying Unknown keeps the status", 3, {.kind = 12, .status = 12}, 3},
        {"Informational carrying Unknown keeps the status", 7, {.kind = 13, .status = 12}, 7},
        {"Informational carrying Canceled", 2, {.kind = 13, .status = 6}, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RecoveredOrderList list({order_state("o-1", row.start)});
        // Copied before the apply, so the failure branch can compare against the untouched state.
        const OrderState before = *list.find(order_id("o-1"));
        const auto result = apply_recovered_event(list, event(row.event));
        const OrderState& after = *list.find(order_id("o-1"));
        if (row.expected == kCoreFailure) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      ExecutionError::core_error(ExecutionCoreError::invalid_transition()));
            EXPECT_EQ(after, before);  // nothing changed
            continue;
        }
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(static_cast<int>(after.status), row.expected);
        EXPECT_EQ(after.updated_ts_ns, row.event.ts_ns);
    }
}

// Applies three events in turn to one order to show which fields each kind copies; each check
// reads the state the earlier events left behind.
TEST(ApplyRecoveredEvent, FieldsEachKindTakes) {
    // New: venue order id and leaves only.
    RecoveredOrderList list({order_state("o-1", 1)});
    // The New event also carries cum 3 and avg 7, which must be ignored: filled and avg stay at 0
    // while leaves takes 9.
    ASSERT_TRUE(apply_recovered_event(
        list, event({.kind = 1, .cum = 3, .leaves = 9, .avg = 7, .venue_order_id = "V1"})));
    OrderState o = *list.find(order_id("o-1"));
    EXPECT_EQ(o.venue_order_id.text(), "V1");
    EXPECT_EQ(o.leaves_qty, 9);
    EXPECT_EQ(o.filled_qty, 0);
    EXPECT_EQ(o.avg_price, 0);

    // Status-carrying kinds take the fill figures, not the venue order id.
    ASSERT_TRUE(apply_recovered_event(
        list,
        event(
            {.kind = 12, .status = 3, .cum = 4, .leaves = 6, .avg = 101, .venue_order_id = "V2"})));
    // The venue order id must still be V1 from the New event, although this StatusReport carries
    // V2.
    o = *list.find(order_id("o-1"));
    EXPECT_EQ(o.venue_order_id.text(), "V1");
    EXPECT_EQ(o.filled_qty, 4);
    EXPECT_EQ(o.leaves_qty, 6);
    EXPECT_EQ(o.avg_price, 101);
    EXPECT_EQ(o.quantity, 10);

    // PendingCancel changes the status and the time only.
    ASSERT_TRUE(apply_recovered_event(
        list, event({.kind = 4, .cum = 9, .leaves = 1, .avg = 1, .ts_ns = 777})));
    // The cum 9, leaves 1 and avg 1 on this PendingCancel event must not overwrite the 4 filled
    // that the StatusReport set.
    o = *list.find(order_id("o-1"));
    EXPECT_EQ(o.filled_qty, 4);
    EXPECT_EQ(o.updated_ts_ns, 777u);
}

TEST(ApplyRecoveredEvent, UnknownOrderAndOrderKey) {
    // Both orders start New, so any status change shows which of them the key picked.
    RecoveredOrderList list({order_state("o-1", 2), order_state("o-2", 2)});
    // Kinds 4 to 9 are keyed by orig_client_order_id when it is set.
    ASSERT_TRUE(apply_recovered_event(list, event({.kind = 5, .id = "x-9", .orig = "o-2"})));
    EXPECT_EQ(list.find(order_id("o-2"))->status, OrderStatus::Canceled);
    EXPECT_EQ(list.find(order_id("o-1"))->status, OrderStatus::New);
    // ... and by client_order_id when it is empty.
    ASSERT_TRUE(apply_recovered_event(list, event({.kind = 4, .id = "o-1"})));
    EXPECT_EQ(list.find(order_id("o-1"))->status, OrderStatus::PendingCancel);
    // Other kinds ignore orig_client_order_id.
    const auto trade = apply_recovered_event(
        list, event({.kind = 3, .id = "ghost", .orig = "o-1", .cum = 1, .leaves = 9}));
    ASSERT_FALSE(trade);
    EXPECT_EQ(trade.error(),
              ExecutionError::journal_error("recovery event references unknown order ghost"));
    // A Canceled event with orig set is looked up by orig alone: the error names b, not a.
    const auto cancel = apply_recovered_event(list, event({.kind = 5, .id = "a", .orig = "b"}));
    ASSERT_FALSE(cancel);
    EXPECT_EQ(log_message(cancel.error()), "recovery event references unknown order b");
}

TEST(ApplyRecoveredEvent, ReplacedRenamesAndMovesToTheEnd) {
    // Order a starts PendingReplace and sits first; the Replaced event names it through orig and
    // gives it the new id a2.
    RecoveredOrderList list({order_state("a", 7), order_state("b", 2), order_state("c", 2)});
    // cum at the int64 maximum plus leaves 1 makes the quantity, recomputed as cum + leaves, wrap
    // to the int64 minimum.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    ASSERT_TRUE(apply_recovered_event(list, event({.kind = 8,
                                                   .status = 8,
                                                   .id = "a2",
                                                   .orig = "a",
                                                   .cum = kMax,
                                                   .leaves = 1,
                                                   .avg = 55,
                                                   .ts_ns = 900})));
    // a2 is placed after b and c, and the old key a no longer resolves.
    EXPECT_EQ(ids_in_order(list), (std::vector<std::string>{"b", "c", "a2"}));
    EXPECT_EQ(list.find(order_id("a")), nullptr);
    const OrderState& o = *list.find(order_id("a2"));
    EXPECT_EQ(o.current_client_order_id.text(), "a2");
    EXPECT_EQ(o.status, OrderStatus::Replaced);
    EXPECT_EQ(o.quantity, std::numeric_limits<std::int64_t>::min());  // wrapping sum
    EXPECT_EQ(o.filled_qty, kMax);
    EXPECT_EQ(o.leaves_qty, 1);
    EXPECT_EQ(o.avg_price, 55);
    EXPECT_EQ(o.updated_ts_ns, 900u);

    // A Replaced event without orig is keyed by its client_order_id; the order still moves.
    ASSERT_TRUE(apply_recovered_event(list, event({.kind = 8, .status = 8, .id = "b"})));
    EXPECT_EQ(ids_in_order(list), (std::vector<std::string>{"c", "a2", "b"}));
}

TEST(RecoveredOrderList, DuplicateIdsResolveToTheEarliestInListOrder) {
    // The orders are told apart by quantity (1, then 10 for x, then 2), since two of them share an
    // id.
    OrderState first = order_state("dup", 2, 1);
    OrderState second = order_state("dup", 2, 2);
    RecoveredOrderList list({first, order_state("x", 2), second});
    EXPECT_EQ(list.find(order_id("dup"))->quantity, 1);
    // Replacing the first "dup" moves it behind the second, which becomes the earliest.
    ASSERT_TRUE(apply_recovered_event(list, event({.kind = 8, .status = 8, .id = "dup"})));
    EXPECT_EQ(list.find(order_id("dup"))->quantity, 2);
    // A replace onto an id another order holds: the earlier holder is found.
    ASSERT_TRUE(
        apply_recovered_event(list, event({.kind = 8, .status = 8, .id = "x", .orig = "dup"})));
    EXPECT_EQ(ids_in_order(list), (std::vector<std::string>{"x", "dup", "x"}));
    EXPECT_EQ(list.find(order_id("x"))->quantity, 10);   // the checkpoint's "x", first in list
    EXPECT_EQ(list.find(order_id("dup"))->quantity, 0);  // replaced: cum + leaves = 0
}

// The list against a plain vector that appends, and moves by erase + push_back: the same
// observable order and the same lookup answers after every step.
TEST(RecoveredOrderList, MatchesAPlainVectorUnderRandomOperations) {
    // The fixed seed makes the 4000-step sequence the same on every run, so a failing step number
    // can be reproduced.
    std::mt19937_64 rng(12345);
    RecoveredOrderList list;
    std::vector<OrderState> model;
    // Linear scan that returns the first match, which is the earliest-in-list rule the list must
    // reproduce.
    const auto model_find = [&](const ClientOrderId& id) -> const OrderState* {
        const auto it = std::find_if(model.begin(), model.end(),
                                     [&](const OrderState& o) { return o.client_order_id == id; });
        return it == model.end() ? nullptr : &*it;
    };
    // Few distinct ids so renames collide often, many steps so the rank log compacts.
    const auto random_id = [&] { return order_id("id-" + std::to_string(rng() % 40)); };
    for (int step = 0; step < 4000; ++step) {
        const ClientOrderId id = random_id();
        // Appends on about one step in three, and always when the model is empty, so the list
        // keeps growing while most steps exercise lookup and rename.
        if (rng() % 3 == 0 || model.empty()) {
            // Using the step as quantity makes every appended order differ, so the equality checks
            // catch a lookup that returns the wrong one of two same-id orders.
            OrderState o = order_state(id.text(), 2, static_cast<std::int64_t>(step));
            list.append(o);
            model.push_back(o);
        } else {
            // The list must agree with the model both on whether the id exists and, when it does,
            // on which order it returns.
            OrderState* found = list.find(id);
            const OrderState* expected = model_find(id);
            ASSERT_EQ(found == nullptr, expected == nullptr) << "step " << step;
            if (found == nullptr) {
                continue;
            }
            ASSERT_EQ(*found, *expected) << "step " << step;
            // The new id is drawn from the same 40 names, so it often equals the old id or an id
            // another order already holds.
            const ClientOrderId renamed = random_id();
            auto it = std::find_if(model.begin(), model.end(),
                                   [&](const OrderState& o) { return o.client_order_id == id; });
            // The model mirrors the move by erasing the same first match and pushing a renamed
            // copy at the back, changing both client_order_id and current_client_order_id.
            OrderState moved = *it;
            model.erase(it);
            moved.client_order_id = renamed;
            moved.current_client_order_id = renamed;
            model.push_back(moved);
            list.rename_and_move_to_end(*found, renamed);
        }
        // Size is compared every step, the full contents every 97 steps and once more after the
        // loop.
        ASSERT_EQ(list.size(), model.size());
        if (step % 97 == 0) {
            ASSERT_EQ(list.to_vector(), model) << "step " << step;
        }
    }
    EXPECT_EQ(list.to_vector(), model);
    // Sweeps all 40 possible ids, including any never appended, which must come back null from
    // both.
    for (int i = 0; i < 40; ++i) {
        const ClientOrderId id = order_id("id-" + std::to_string(i));
        const OrderState* expected = model_find(id);
        const OrderState* found = list.find(id);
        ASSERT_EQ(found == nullptr, expected == nullptr);
        if (found != nullptr) {
            EXPECT_EQ(*found, *expected);
        }
    }
}

TEST(RecoveredOmsState, FromCheckpointCopiesAllFive) {
    ExecutionCheckpoint cp;
    cp.checkpoint_id = 42;
    cp.route_config_hash = 0xfeed;
    cp.kill_switch = true;
    cp.orders = {order_state("a", 4), order_state("b", 2)};
    cp.positions.resize(3);
    // A checkpoint with two orders and three default positions must carry its id, hash, kill
    // switch, orders and position count into the recovered state.
    const RecoveredOmsState s = RecoveredOmsState::from_checkpoint(cp);
    EXPECT_EQ(s.checkpoint_id, 42u);
    EXPECT_EQ(s.route_config_hash, 0xfeedu);
    EXPECT_TRUE(s.kill_switch);
    EXPECT_EQ(s.orders.to_vector(), cp.orders);
    // Only b, which is New, counts as open; a is Filled.
    EXPECT_EQ(s.orders.open_count(), 1u);
    EXPECT_EQ(s.positions.size(), 3u);

    // A default-constructed state has no checkpoint id, no orders, hash 0 and the kill switch off.
    const RecoveredOmsState empty;
    EXPECT_FALSE(empty.checkpoint_id);
    EXPECT_TRUE(empty.orders.empty());
    EXPECT_EQ(empty.route_config_hash, 0u);
    EXPECT_FALSE(empty.kill_switch);
}

}  // namespace
}  // namespace qx::exec
