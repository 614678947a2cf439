/*
 * Tests of the durable journal: recovery from a log rotated over many segments rebuilds exactly
 * the orders the live engine holds, each engine call leaves a fixed run of record kinds in the
 * log, and open refuses a root while another journal on it lives or once it holds records.
 * record_kinds reads the log back segment by segment in list order with a replay cursor, so the
 * kind sequence can be compared with what each call should have appended.
 */
#include "execution_log/durable_journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../helpers/scratch_dir.h"
#include "durable_journal_workload.h"
#include "execution_core/wal_replay_cursor.h"
#include "execution_log/recovery.h"
#include "execution_log/wal_segments.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

// Segments of about 8 KiB, so a few hundred operations rotate through several segments; each test
// picks its own sync mode.
WalLogWriterOptions small_segments(SyncMode sync) {
    WalLogWriterOptions options;
    options.sync = sync;
    options.segment_target_bytes = 8 * 1024;
    return options;
}

// The kinds of every record in the log, in order.
std::vector<std::uint16_t> record_kinds(const std::string& root) {
    std::vector<std::uint16_t> kinds;
    // Ids come back from list_segment_ids in the order the loop replays them, which is the order
    // the kinds are pushed.
    auto ids = list_segment_ids(root);
    EXPECT_TRUE(ids);
    for (WalSegmentId id : *ids) {
        auto bytes = fs::read_file(segment_path(root, id));
        EXPECT_TRUE(bytes);
        WalReplayCursor cursor(
            {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, false);
        while (true) {
            // An error fails the test and stops the segment; an empty result marks the end of the
            // segment's records.
            auto next = cursor.next_record();
            EXPECT_TRUE(next);
            if (!next || !*next) {
                break;
            }
            kinds.push_back((*next)->header.kind);
        }
    }
    return kinds;
}

TEST(DurableJournal, RecoveryRebuildsEveryOrderTheEngineHolds) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    auto journal = DurableJournal::open(root, small_segments(SyncMode::Never));
    ASSERT_TRUE(journal) << log_message(journal.error());
    ExecutionEngine engine = qx_test::workload_engine(*std::move(journal));
    qx_test::Workload workload(42);
    // 600 steps against 8 KiB segments must leave more than three segments, which the next
    // assertion checks.
    for (int i = 0; i < 600; ++i) {
        workload.step(engine);
    }
    ASSERT_GT(list_segment_ids(root)->size(), 3u) << "the run should rotate segments";

    auto recovered = recover_execution_state(root, std::nullopt, false);
    ASSERT_TRUE(recovered) << log_message(recovered.error());
    const auto live = qx_test::orders_of(engine);
    // More than 100 live orders, so the map comparison below cannot pass on a nearly empty ledger.
    EXPECT_GT(live.size(), 100u);
    EXPECT_EQ(qx_test::orders_of(recovered->state.orders), live);
}

TEST(DurableJournal, EachRecordKindSaysWhatTheEngineDidWithIt) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    auto journal = DurableJournal::open(root, small_segments(SyncMode::EveryRecord));
    ASSERT_TRUE(journal);
    auto adapter = std::make_unique<SimExecutionAdapter>();
    adapter->set_partial_fills(true);
    SimExecutionAdapter* venue = adapter.get();
    ExecutionEngine engine(std::move(adapter), std::make_unique<AllowAllRiskGate>(),
                           *std::move(journal), {qx_test::workload_route()});
    ASSERT_TRUE(engine.start());
    ExecutionEventBuffer out(16);

    // The trailing numbers are the record kinds each call should append, in order; together they
    // make the expected list checked after the poll.
    ASSERT_TRUE(engine.submit(qx_test::limit_order("o-1", 10), out));   // 1, 4 New, 4 Trade
    // A quantity of 95 is over the route's limit of 90, so risk refuses it and only a kind 7
    // record is written.
    EXPECT_FALSE(engine.submit(qx_test::limit_order("o-2", 95), out));  // 7 local reject
    EXPECT_FALSE(engine.submit(qx_test::limit_order("o-1", 10), out));  // 7 duplicate id
    // The simulated venue answers with Replaced, which an order not pending replace refuses:
    // the order stays as it was, and the journal says so.
    EXPECT_FALSE(engine.amend(qx_test::amend_of("o-1", "o-9"), out));    // 3, 5
    ASSERT_TRUE(engine.cancel(qx_test::cancel_of("o-1", "c-1"), out));   // 2, 4 Canceled
    EXPECT_FALSE(engine.cancel(qx_test::cancel_of("o-1", "c-2"), out));  // 8 (event refused)
    ExecutionEvent report =
        qx_test::venue_event(ExecutionType::StatusReport, "x-1", OrderStatus::New);
    report.cum_qty = 3;
    report.leaves_qty = 4;
    ASSERT_TRUE(venue->enqueue_pending(report));
    ASSERT_TRUE(engine.poll(out));  // 1 adopted, 7

    // Twelve kinds, the inline comments read in order; the duplicate o-1 submit adds only a 7 and
    // leaves the first o-1 untouched.
    EXPECT_EQ(record_kinds(root), (std::vector<std::uint16_t>{1, 4, 4, 7, 7, 3, 5, 2, 4, 8, 1, 7}));
    auto recovered = recover_execution_state(root, std::nullopt, false);
    ASSERT_TRUE(recovered) << log_message(recovered.error());
    // The duplicate submission's rejection did not touch the original order, and the adopted
    // order comes back as the engine holds it.
    EXPECT_EQ(qx_test::orders_of(recovered->state.orders), qx_test::orders_of(engine));
    // Two orders survive: o-1, now canceled, and the adopted x-1; o-2 never entered the ledger.
    EXPECT_EQ(recovered->state.orders.size(), 2u);
}

TEST(DurableJournal, OpenRefusesALogThatHoldsRecordsOrIsInUse) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    {
        auto journal = DurableJournal::open(root, small_segments(SyncMode::EveryRecord));
        ASSERT_TRUE(journal);
        // The first journal is still alive in this scope, so a second open on the same root fails
        // with a journal error.
        auto second = DurableJournal::open(root, small_segments(SyncMode::EveryRecord));
        ASSERT_FALSE(second) << "a second writer while the first lives";
        EXPECT_EQ(second.error().kind, ExecutionError::Kind::JournalError);
        ExecutionEngine engine = qx_test::workload_engine(*std::move(journal));
        ExecutionEventBuffer out(8);
        ASSERT_TRUE(engine.submit(qx_test::limit_order("o-1"), out));
    }
    // The block has ended and the engine with its journal is gone, but the root now holds the o-1
    // records, so opening it again is refused with a message naming the root.
    auto reopened = DurableJournal::open(root, small_segments(SyncMode::EveryRecord));
    ASSERT_FALSE(reopened);
    EXPECT_EQ(log_message(reopened.error()),
              "order-manager log root already holds records: " + root);
    // An empty directory, or one whose segments are all empty, is fine.
    const std::string empty = dir / "empty";
    ASSERT_TRUE(fs::create_dir_all(empty));
    // An empty segment file with id 1 shows that a root whose only segment holds no records still
    // opens.
    ASSERT_TRUE(fs::append_to_file(segment_path(empty, 1), ""));
    EXPECT_TRUE(DurableJournal::open(empty, small_segments(SyncMode::Never)));
}

}  // namespace
}  // namespace qx::exec
