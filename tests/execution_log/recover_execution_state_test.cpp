// The whole recovery over real directories written by the log writer and checkpoint writer:
// the replay range and byte counts, the latest-sequence check, damage, checkpoint selection and
// the failures of each step with their messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "execution_core/wal_test_records.h"
#include "execution_log/recovery.h"
#include "execution_log/recovery_fixtures.h"
#include "execution_log/recovery_log_builder.h"
#include "execution_log/wal_segments.h"
#include "helpers/scratch_dir.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

using qx_test::event;
using qx_test::LogBuilder;
using qx_test::make_checkpoint;
using qx_test::order_id;
using qx_test::order_state;
using qx_test::submit_request;
using qx_test::write_checkpoint;

// Records written by write_other_records carry 5-byte payloads, so each takes kWalHeaderLen + 5
// bytes on disk; the replay byte checks multiply this by the record count.
constexpr std::uint64_t kOtherPayloadLen = 5;
constexpr std::uint64_t kOtherRecordBytes = kWalHeaderLen + kOtherPayloadLen;

// A scratch directory holding an empty log root "wal" and an empty checkpoint root "ckpt".
struct RecoveryDirs {
    // Both roots are created up front so that recovery finds them; the failure tests delete one to
    // reach the missing-root messages.
    RecoveryDirs() {
        qx_test::make_dir(wal);
        qx_test::make_dir(ckpt);
    }

    // Each LogBuilder call appends `count` records that recovery reads and counts in replay.bytes
    // but does not keep as replay.records.
    void write_other_records(int count) const {
        LogBuilder log(wal);
        for (int i = 0; i < count; ++i) {
            log.other(kOtherPayloadLen);
        }
    }

    // With `require` true, an absent checkpoint is a failure rather than a start from empty state.
    LogResult<RecoveryResult> recover(bool require = false) const {
        return recover_execution_state(wal, ckpt, require);
    }

    qx_test::ScratchDir dir;
    std::string wal = dir / "wal";
    std::string ckpt = dir / "ckpt";
};

// The whole ExecutionError is compared, kind and exact text, so any change to a recovery message
// must be mirrored here.
void expect_failure(const LogResult<RecoveryResult>& result, const std::string& message) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ExecutionError::journal_error(message));
}

// Empty roots still recover: every count is zero, both sequences and the checkpoint id are null,
// and the report still requires venue reconciliation with submissions disabled.
TEST(RecoverExecutionState, EmptyRoots) {
    const RecoveryDirs t;
    const auto result = t.recover();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->json_report(),
              "{\"schema_version\":1,\"checkpoint_id\":null,\"route_config_hash\":0,"
              "\"kill_switch\":false,\"orders\":0,\"open_orders\":0,\"positions\":0,"
              "\"commands_seen\":0,\"events_applied\":0,\"replay\":{\"records\":0,\"bytes\":0,"
              "\"first_sequence\":null,\"last_sequence\":null},"
              "\"venue_reconciliation_required\":true,\"submissions_enabled\":false}");
    expect_failure(t.recover(true), "recovery requires a valid checkpoint");
    // Without a checkpoint root the same empty log recovers too.
    EXPECT_TRUE(recover_execution_state(t.wal, std::nullopt, false));
}

// Ten records with sequences 1 to 10; a checkpoint at sequence N replays from N+1. For example, N
// = 6 gives first 7 and last 10, N = 10 leaves nothing to replay (both null), and N = 12 claims
// more than the log holds.
TEST(RecoverExecutionState, ReplayRangeAfterTheCheckpoint) {
    const RecoveryDirs t;
    t.write_other_records(10);
    struct Row {
        std::uint64_t checkpoint_at;
        std::optional<WalSequence> first, last;
        const char* error;
    };
    const Row rows[] = {
        {6, 7, 10, nullptr},
        {0, 1, 10, nullptr},
        {9, 10, 10, nullptr},
        {10, std::nullopt, std::nullopt, nullptr},
        {12, std::nullopt, std::nullopt,
         "recovery latest sequence mismatch: expected 10, actual 12"},
    };
    std::uint64_t next_id = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.checkpoint_at);
        // Each round's checkpoint is the newest (greater wal_sequence or a later generation).
        qx_test::ScratchDir round_ckpt;
        // Each round writes to its own scratch checkpoint root, so the checkpoints of earlier
        // rounds are never listed.
        write_checkpoint(round_ckpt.path(), make_checkpoint(next_id++, row.checkpoint_at));
        const auto result = recover_execution_state(t.wal, round_ckpt.path(), true);
        if (row.error != nullptr) {
            expect_failure(result, row.error);
            continue;
        }
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->replay_start, row.checkpoint_at + 1);
        EXPECT_EQ(result->replay.first_sequence, row.first);
        EXPECT_EQ(result->replay.last_sequence, row.last);
        EXPECT_EQ(result->replay.records, 0u);                    // kind 7 is read, not kept
        EXPECT_EQ(result->replay.bytes, 10 * kOtherRecordBytes);  // from sequence 1 on
        EXPECT_EQ(result->log_last_sequence, 10u);
    }
}

// Checkpoint 3 at sequence 2 is chosen over checkpoint 9 at sequence 1. The log then holds
// sequences 1 (legacy), 2 (other), 3 to 8 (submit, four events, cancel) and 9 (other), so replay
// covers 3 to 9: six records kept, two commands and four events.
TEST(RecoverExecutionState, CheckpointThenLogRebuildsTheOrders) {
    const RecoveryDirs t;
    write_checkpoint(t.ckpt,
                     make_checkpoint(3, 2, {order_state("filled", 4), order_state("open", 2)}));
    // An older checkpoint that must not be chosen.
    write_checkpoint(t.ckpt, make_checkpoint(9, 1, {order_state("stale", 2)}));
    {
        LogBuilder log(t.wal);
        // Sequences 1 and 2 are inside the checkpoint: even a legacy command there is skipped.
        log.legacy({JournalCommandKind::Submit, order_id("old"), 1}).other();
        log.submit(submit_request("n-1", 10, 100))
            .event(event({.kind = 1, .status = 2, .id = "n-1", .leaves = 10}))
            .event(event({.kind = 3, .status = 3, .id = "n-1", .cum = 4, .leaves = 6}))
            .event(event({.kind = 5, .status = 6, .id = "n-1", .cum = 4}))
            .event(event({.kind = 5, .status = 6, .id = "filled", .cum = 10}))
            .cancel(qx_test::cancel_request("open"))
            .other();
    }
    const auto result = t.recover(true);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->state.checkpoint_id, 3u);
    EXPECT_EQ(result->state.route_config_hash, 0xC0FFEEu);
    EXPECT_EQ(result->replay_start, 3u);
    EXPECT_EQ(result->replay.first_sequence, 3u);
    EXPECT_EQ(result->replay.last_sequence, 9u);
    EXPECT_EQ(result->replay.records, 6u);
    EXPECT_EQ(result->commands_seen, 2u);
    EXPECT_EQ(result->events_applied, 4u);
    // The assertions below rely on to_vector giving "filled", "open", then "n-1".
    const auto orders = result->state.orders.to_vector();
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0].status, OrderStatus::Canceled);       // filled, then a Canceled event
    EXPECT_EQ(orders[1].status, OrderStatus::PendingCancel);  // open, then a cancel command
    EXPECT_EQ(orders[2].client_order_id.text(), "n-1");
    EXPECT_EQ(orders[2].status, OrderStatus::Canceled);
    // Only "open", now PendingCancel, still counts as open; the other two orders ended Canceled.
    EXPECT_EQ(result->state.orders.open_count(), 1u);
}

// Each row runs against fresh directories, and its message must match the journal error exactly
// once "{dir}" is filled in.
TEST(RecoverExecutionState, FailuresOfEachStep) {
    struct Row {
        const char* what;
        std::function<void(const RecoveryDirs&)> setup;
        bool require;
        std::string message;  // "{dir}" is replaced by the scratch directory
    };
    const Row rows[] = {
        {"legacy command in the replay range",
         [](auto& t) {
             LogBuilder(t.wal).legacy({JournalCommandKind::Cancel, order_id("x"), 1});
         },
         false, "legacy Cancel command x lacks the full payload required for recovery"},
        {"cancel command against a checkpointed Filled order",
         [](auto& t) {
             // The order is checkpointed in the Filled state at sequence 0, so the cancel at
             // sequence 1 falls inside the replay range.
             write_checkpoint(t.ckpt, make_checkpoint(1, 0, {order_state("f", 4)}));
             LogBuilder(t.wal).cancel(qx_test::cancel_request("f"));
         },
         false, "recovered cancel command references terminal order f"},
        {"unknown order in an amend",
         [](auto& t) { LogBuilder(t.wal).amend(qx_test::amend_request("ghost")); }, false,
         "recovered command references unknown order ghost"},
        {"duplicate submit",
         [](auto& t) { LogBuilder(t.wal).submit(submit_request("d")).submit(submit_request("d")); },
         false, "duplicate recovered submit command d"},
        {"missing log root", [](auto& t) { std::filesystem::remove_all(t.wal); }, false,
         "segmented WAL root does not exist: {dir}/wal"},
        {"missing checkpoint root", [](auto& t) { std::filesystem::remove_all(t.ckpt); }, false,
         "checkpoint root does not exist: {dir}/ckpt"},
        {"corrupt checkpoint file fails the listing",
         [](auto& t) {
             write_checkpoint(t.ckpt, make_checkpoint(1, 0));
             ASSERT_TRUE(fs::append_to_file(t.ckpt + "/bad.qxchk", "QCHX...."));
         },
         false, "invalid checkpoint magic"},
        {"required checkpoint absent", [](auto&) {}, true, "recovery requires a valid checkpoint"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RecoveryDirs t;
        row.setup(t);
        std::string message = row.message;
        // Only the first "{dir}" is replaced; 5 is its length.
        if (const auto at = message.find("{dir}"); at != std::string::npos) {
            message.replace(at, 5, t.dir.path());
        }
        expect_failure(t.recover(row.require), message);
    }
}

// The same kind-1 event applied twice to "o" is rejected by the engine's state machine, surfacing
// as a core error rather than a journal error.
TEST(RecoverExecutionState, InvalidTransitionIsACoreError) {
    const RecoveryDirs t;
    LogBuilder(t.wal)
        .submit(submit_request("o"))
        .event(event({.kind = 1, .id = "o"}))
        .event(event({.kind = 1, .id = "o"}));
    const auto result = t.recover();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ExecutionError::core_error(ExecutionCoreError::invalid_transition()));
}

// Segment 1 chains sequences 1 to 3; segment 2 starts over at sequence 1 with no link to segment
// 1's last header checksum, which the integrity scan treats as damage.
TEST(RecoverExecutionState, SecondSegmentRestartingAtOneIsDamage) {
    const RecoveryDirs t;
    qx_test::Bytes first;
    std::uint64_t link = 0;
    for (WalSequence s = 1; s <= 3; ++s) {
        link = qx_test::append_record(
            first, {.kind = 7, .sequence = s, .payload = "abc", .prev_header_checksum = link});
    }
    const qx_test::Bytes second = qx_test::record({.kind = 7, .sequence = 1, .payload = "abc"});
    // append_to_file creates each segment file under its canonical name, so the two writes lay out
    // segments 1 and 2 directly.
    const auto write = [&](WalSegmentId id, const qx_test::Bytes& bytes) {
        ASSERT_TRUE(fs::append_to_file(
            segment_path(t.wal, id),
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    };
    write(1, first);
    write(2, second);
    expect_failure(t.recover(), "segmented WAL integrity validation failed");
}

// The records before the first damage taken as the whole log: segment 1 whole, then segment 2
// up to its bad record, replayed by the same rules; on a sound log, the same as recovery.
TEST(RecoverExecutionState, SoundPrefixStopsAtTheFirstDamage) {
    const RecoveryDirs t;
    // Each LogBuilder fills its own segment: segment 1 holds sequences 1 and 2 (order a), segment
    // 2 holds 3 and 4 (order b) and 5 (submit c).
    LogBuilder(t.wal).submit(submit_request("a")).event(event({.id = "a", .leaves = 10}));
    LogBuilder(t.wal)
        .submit(submit_request("b"))
        .event(event({.id = "b", .leaves = 10}))
        .submit(submit_request("c"));

    // On an undamaged log the sound prefix is the whole log: stopped_at is empty and the report
    // equals full recovery's.
    auto sound = recover_sound_prefix(t.wal, t.ckpt, false);
    ASSERT_TRUE(sound) << log_message(sound.error());
    EXPECT_FALSE(sound->stopped_at);
    auto whole = t.recover();
    ASSERT_TRUE(whole);
    EXPECT_EQ(sound->result.json_report(), whole->json_report());

    const std::string segment = segment_path(t.wal, 2);
    // Submit and event records here have fixed encoded payload lengths, giving the byte sizes used
    // for offsets and totals below.
    const std::uint64_t submit_bytes = kWalHeaderLen + 238;
    const std::uint64_t event_bytes = kWalHeaderLen + 486;
    // Cutting 3 bytes tears only the last record, c's submit, so full recovery refuses the log.
    std::filesystem::resize_file(segment, std::filesystem::file_size(segment) - 3);
    expect_failure(t.recover(), "segmented WAL integrity validation failed");

    // The prefix stops at segment 2, sequence 5, at offset submit + event bytes (records 3 and 4);
    // replay spans sequences 1 to 4, two submits plus two events, leaving a and b open and c
    // unknown.
    auto prefix = recover_sound_prefix(t.wal, t.ckpt, false);
    ASSERT_TRUE(prefix) << log_message(prefix.error());
    ASSERT_TRUE(prefix->stopped_at);
    EXPECT_EQ(prefix->stopped_at->segment, 2u);
    EXPECT_EQ(prefix->stopped_at->sequence, 5u);
    EXPECT_EQ(prefix->stopped_at->offset, submit_bytes + event_bytes);
    EXPECT_EQ(prefix->result.log_last_sequence, 4u);
    EXPECT_EQ(prefix->result.replay.last_sequence, 4u);
    EXPECT_EQ(prefix->result.replay.bytes, 2 * (submit_bytes + event_bytes));
    EXPECT_EQ(prefix->result.state.orders.size(), 2u);
    EXPECT_EQ(prefix->result.state.orders.open_count(), 2u);
    EXPECT_FALSE(prefix->result.state.orders.find(order_id("c")));

    // A checkpoint beyond the sound records is refused as for any log that ends before it.
    write_checkpoint(t.ckpt, make_checkpoint(1, 5));
    auto beyond = recover_sound_prefix(t.wal, t.ckpt, false);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(log_message(beyond.error()),
              "recovery latest sequence mismatch: expected 4, actual 5");
}

}  // namespace
}  // namespace qx::exec
