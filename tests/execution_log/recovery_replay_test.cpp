// Replaying decoded records: the command rules with their messages, whole scenarios through
// finish_decoded_recovery, the latest-sequence check, the flags and the JSON report.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "execution_log/recovery.h"
#include "execution_log/recovery_fixtures.h"

namespace qx::exec {
namespace {

using qx_test::amend_request;
using qx_test::cancel_request;
using qx_test::event;
using qx_test::order_id;
using qx_test::order_state;
using qx_test::submit_request;
using Records = std::vector<DecodedRecoveryRecord>;

// Wrap a command or an event as one decoded record, the element type that replay consumes in
// order.
DecodedRecoveryRecord cmd(WalCommand c) {
    return DecodedRecoveryRecord(std::move(c));
}
DecodedRecoveryRecord evt(const qx_test::EventFields& fields) {
    return DecodedRecoveryRecord(event(fields));
}

// Checkpoint id 7 and route hash 99 are the values the success tests read back; the log sequence
// comes from the caller.
ExecutionCheckpoint checkpoint_with(std::vector<OrderState> orders, WalSequence wal_sequence) {
    ExecutionCheckpoint cp;
    cp.checkpoint_id = 7;
    cp.generation = 1;
    cp.wal_sequence = wal_sequence;
    cp.route_config_hash = 99;
    cp.orders = std::move(orders);
    return cp;
}

// Replays `records` with no log sequence to match, so only the replay rules can fail.
LogResult<RecoveryResult> replay(const Records& records,
                                 const std::optional<ExecutionCheckpoint>& cp = std::nullopt) {
    // Empty statistics mean the report's replay block stays at zero records and null sequences.
    return finish_decoded_recovery(std::nullopt, 1, RecoveryFlags{}, cp, records,
                                   ReplayStatistics{});
}

TEST(RecoveryReplay, FailingRecordsAndTheirMessages) {
    // Every row replays against this same checkpoint, which holds one Filled order named filled,
    // and must fail with exactly the journal error message given.
    const ExecutionCheckpoint cp = checkpoint_with({order_state("filled", 4)}, 0);
    struct Row {
        const char* what;
        Records records;
        std::string message;
    };
    // Rows show that submit ids must be unique across the checkpoint, earlier submits and ids a
    // Replaced event assigned, that legacy commands fail even for a known order, and that an
    // order's old id stops resolving once a replace renames it.
    const Row rows[] = {
        {"legacy submit",
         {cmd(LegacyWalCommand{JournalCommandKind::Submit, order_id("L-1"), 5})},
         "legacy Submit command L-1 lacks the full payload required for recovery"},
        {"legacy cancel after a good submit",
         {cmd(submit_request("o-1")),
          cmd(LegacyWalCommand{JournalCommandKind::Cancel, order_id("o-1"), 5})},
         "legacy Cancel command o-1 lacks the full payload required for recovery"},
        {"legacy amend",
         {cmd(LegacyWalCommand{JournalCommandKind::Amend, order_id("z"), 5})},
         "legacy Amend command z lacks the full payload required for recovery"},
        {"duplicate submit in the log",
         {cmd(submit_request("o-1")), cmd(submit_request("o-1"))},
         "duplicate recovered submit command o-1"},
        {"submit reusing a checkpointed id",
         {cmd(submit_request("filled"))},
         "duplicate recovered submit command filled"},
        {"submit reusing an id a replace gave",
         {cmd(submit_request("o-1")), evt({.kind = 8, .status = 8, .id = "o-2", .orig = "o-1"}),
          cmd(submit_request("o-2"))},
         "duplicate recovered submit command o-2"},
        {"cancel of an unknown order",
         {cmd(cancel_request("nope"))},
         "recovered command references unknown order nope"},
        {"amend of an unknown order",
         {cmd(amend_request("nope"))},
         "recovered command references unknown order nope"},
        {"cancel of a checkpointed Filled order",
         {cmd(cancel_request("filled"))},
         "recovered cancel command references terminal order filled"},
        {"amend of an order canceled in the log",
         {cmd(submit_request("o-1")), evt({.kind = 5, .status = 6, .id = "o-1"}),
          cmd(amend_request("o-1"))},
         "recovered amend command references terminal order o-1"},
        {"event for an unknown order",
         {evt({.kind = 1, .id = "ghost"})},
         "recovery event references unknown order ghost"},
        {"cancel naming the id a replace took away",
         {cmd(submit_request("o-1")), evt({.kind = 8, .status = 8, .id = "o-2", .orig = "o-1"}),
          cmd(cancel_request("o-1"))},
         "recovered command references unknown order o-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto result = replay(row.records, cp);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), ExecutionError::journal_error(row.message));
    }
}

TEST(RecoveryReplay, NewOnAnOrderAlreadyNewIsACoreError) {
    // The first New is accepted on the freshly submitted order and the second meets an order
    // already New; the failure is the core invalid-transition error, not a journal error.
    const auto result = replay(
        {cmd(submit_request("o-1")), evt({.kind = 1, .id = "o-1"}), evt({.kind = 1, .id = "o-1"})});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ExecutionError::core_error(ExecutionCoreError::invalid_transition()));
}

TEST(RecoveryReplay, SubmitNewPartialTradeCanceled) {
    // Trace: submit of 10 at time 100, New at 110 giving venue id V-1, Trade at 120 with cum 4 and
    // leaves 6, then Canceled at 130 found by orig o-1 (its own id o-9 matches nothing), leaving
    // leaves 0.
    const auto result = replay({cmd(submit_request("o-1", 10, 100)),
                                evt({.kind = 1,
                                     .status = 2,
                                     .id = "o-1",
                                     .leaves = 10,
                                     .ts_ns = 110,
                                     .venue_order_id = "V-1"}),
                                evt({.kind = 3,
                                     .status = 3,
                                     .id = "o-1",
                                     .cum = 4,
                                     .leaves = 6,
                                     .avg = 5001,
                                     .ts_ns = 120}),
                                evt({.kind = 5,
                                     .status = 6,
                                     .id = "o-9",
                                     .orig = "o-1",
                                     .cum = 4,
                                     .avg = 5001,
                                     .ts_ns = 130})});
    ASSERT_TRUE(result) << result.error().message();
    const std::vector<OrderState> orders = result->state.orders.to_vector();
    ASSERT_EQ(orders.size(), 1u);
    const OrderState& o = orders[0];
    EXPECT_EQ(o.status, OrderStatus::Canceled);
    EXPECT_EQ(o.client_order_id.text(), "o-1");
    EXPECT_EQ(o.venue_order_id.text(), "V-1");
    EXPECT_EQ(o.side, OrderSide::Sell);  // from the request
    EXPECT_EQ(o.quantity, 10);
    EXPECT_EQ(o.filled_qty, 4);
    EXPECT_EQ(o.leaves_qty, 0);
    EXPECT_EQ(o.avg_price, 5001);
    EXPECT_EQ(o.updated_ts_ns, 130u);
    // Only the submit counts as a command, and all three events count as applied.
    EXPECT_EQ(result->commands_seen, 1u);
    EXPECT_EQ(result->events_applied, 3u);
    const std::string json = result->json_report();
    // The canceled order is counted in orders but not in open_orders.
    EXPECT_NE(json.find("\"orders\":1,\"open_orders\":0,"), std::string::npos) << json;
}

TEST(RecoveryReplay, CancelAndAmendOnlyMarkThePendingStatus) {
    // Cancel and amend commands add no order and rename nothing: they only move their target to
    // PendingCancel or PendingReplace and stamp the command time.
    const auto result =
        replay({cmd(submit_request("a", 10, 100)), cmd(submit_request("b", 20, 100)),
                cmd(cancel_request("a", 250)), cmd(amend_request("b", 350))});
    ASSERT_TRUE(result) << result.error().message();
    const std::vector<OrderState> orders = result->state.orders.to_vector();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].status, OrderStatus::PendingCancel);
    EXPECT_EQ(orders[0].updated_ts_ns, 250u);
    EXPECT_EQ(orders[1].status, OrderStatus::PendingReplace);
    EXPECT_EQ(orders[1].updated_ts_ns, 350u);
    EXPECT_EQ(orders[1].quantity, 20);  // the amend's new quantity is not applied
    EXPECT_EQ(orders[1].leaves_qty, 20);
    EXPECT_EQ(orders[1].client_order_id.text(), "b");
    EXPECT_EQ(result->commands_seen, 4u);
    EXPECT_EQ(result->events_applied, 0u);
}

TEST(RecoveryReplay, CheckpointedFilledOrderTakesACanceledEvent) {
    // A Canceled event on a Filled order is accepted here, as in the status table, and the state
    // keeps the checkpoint's id and hash.
    const ExecutionCheckpoint cp = checkpoint_with({order_state("f", 4)}, 3);
    const auto result = replay({evt({.kind = 5, .status = 6, .id = "f", .cum = 10})}, cp);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->state.orders.find(order_id("f"))->status, OrderStatus::Canceled);
    EXPECT_EQ(result->state.checkpoint_id, 7u);
    EXPECT_EQ(result->state.route_config_hash, 99u);
}

// When a latest log sequence is given, it must equal the last replayed sequence if there is one,
// else the checkpoint's wal_sequence, else 0; with none given, the check is skipped. Trace: log
// 10, checkpoint 10, replay 9 fails because 9 is compared, not 10.
TEST(RecoveryReplay, LatestSequenceCheck) {
    struct Row {
        const char* what;
        std::optional<WalSequence> log_last;
        std::optional<WalSequence> checkpoint_at;
        std::optional<WalSequence> replay_last;
        const char* error;  // nullptr: success
    };
    const Row rows[] = {
        {"empty log, nothing else", std::nullopt, std::nullopt, std::nullopt, nullptr},
        {"empty log skips the check", std::nullopt, 12, std::nullopt, nullptr},
        {"replay reaches the end", 10, 6, 10, nullptr},
        {"checkpoint at the log's end", 10, 10, std::nullopt, nullptr},
        {"checkpoint beyond the log", 10, 12, std::nullopt,
         "recovery latest sequence mismatch: expected 10, actual 12"},
        {"no checkpoint and nothing replayed", 5, std::nullopt, std::nullopt,
         "recovery latest sequence mismatch: expected 5, actual 0"},
        {"replay stops short", 10, std::nullopt, 9,
         "recovery latest sequence mismatch: expected 10, actual 9"},
        {"replayed sequence wins over the checkpoint", 10, 10, 9,
         "recovery latest sequence mismatch: expected 10, actual 9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<ExecutionCheckpoint> cp;
        if (row.checkpoint_at) {
            cp = checkpoint_with({}, *row.checkpoint_at);
        }
        ReplayStatistics stats;
        stats.last_sequence = row.replay_last;
        // first_sequence follows last_sequence, so both are set or both are null.
        stats.first_sequence = row.replay_last;
        const auto result =
            finish_decoded_recovery(row.log_last, 1, RecoveryFlags{}, cp, Records{}, stats);
        if (row.error == nullptr) {
            EXPECT_TRUE(result) << result.error().message();
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), ExecutionError::journal_error(row.error));
        }
    }
}

// Rows show that venue_reconciliation_required is the negation of the first flag, and that
// submissions are enabled only when the first flag is set and the second is not.
TEST(RecoveryReplay, FlagOutcomes) {
    struct Row {
        bool reconciled, held, required, enabled;
    };
    const Row rows[] = {
        {false, true, true, false},
        {false, false, true, false},
        {true, true, false, false},
        {true, false, false, true},
    };
    for (const Row& row : rows) {
        const auto result =
            finish_decoded_recovery(std::nullopt, 1, RecoveryFlags{row.reconciled, row.held},
                                    std::nullopt, Records{}, ReplayStatistics{});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->venue_reconciliation_required, row.required);
        EXPECT_EQ(result->submissions_enabled, row.enabled);
    }
}

// The JSON is compact with keys in a fixed order, and an absent checkpoint id or sequence prints
// as null; an empty recovery still requires venue reconciliation and keeps submissions off.
TEST(RecoveryReport, EmptyRecoveryJson) {
    const auto result = finish_decoded_recovery(std::nullopt, 1, RecoveryFlags{}, std::nullopt,
                                                Records{}, ReplayStatistics{});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->json_report(),
              "{\"schema_version\":1,\"checkpoint_id\":null,\"route_config_hash\":0,"
              "\"kill_switch\":false,\"orders\":0,\"open_orders\":0,\"positions\":0,"
              "\"commands_seen\":0,\"events_applied\":0,\"replay\":{\"records\":0,\"bytes\":0,"
              "\"first_sequence\":null,\"last_sequence\":null},"
              "\"venue_reconciliation_required\":true,\"submissions_enabled\":false}");
}

TEST(RecoveryReport, PopulatedJson) {
    // Six checkpointed orders plus the submitted g give orders 7; commands_seen 2 counts the
    // submit and the cancel, and events_applied 1 the New.
    ExecutionCheckpoint cp =
        checkpoint_with({order_state("a", 2), order_state("b", 6), order_state("c", 9),
                         order_state("d", 10), order_state("e", 4), order_state("f", 12)},
                        6);
    // The largest uint64 checkpoint id must print in full as an unsigned number.
    cp.checkpoint_id = 18446744073709551615ull;
    cp.kill_switch = true;
    cp.positions.resize(2);
    ReplayStatistics stats;
    stats.records = 3;
    stats.bytes = 1234;
    stats.first_sequence = 7;
    stats.last_sequence = 10;
    // Latest log sequence 10 equals the statistics' last sequence 10, so the sequence check
    // passes.
    const auto result = finish_decoded_recovery(
        10, 7, RecoveryFlags{true, false}, cp,
        Records{cmd(submit_request("g")), evt({.kind = 1, .id = "g"}), cmd(cancel_request("a"))},
        stats);
    ASSERT_TRUE(result) << result.error().message();
    // The replay block copies the statistics as given; open_orders 3 comes from the six
    // checkpointed statuses together with the two replayed changes.
    EXPECT_EQ(result->json_report(),
              "{\"schema_version\":1,\"checkpoint_id\":18446744073709551615,"
              "\"route_config_hash\":99,\"kill_switch\":true,\"orders\":7,\"open_orders\":3,"
              "\"positions\":2,\"commands_seen\":2,\"events_applied\":1,\"replay\":{"
              "\"records\":3,\"bytes\":1234,\"first_sequence\":7,\"last_sequence\":10},"
              "\"venue_reconciliation_required\":false,\"submissions_enabled\":true}");
}

}  // namespace
}  // namespace qx::exec
