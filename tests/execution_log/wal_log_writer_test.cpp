/*
 * Tests the segmented log writer: it opens a root under a writer lock, scans the existing segments
 * to continue their sequence and checksum chain, starts a new segment, checks each payload before
 * writing, rotates when a record would pass the target size, and syncs by policy. Outcomes are
 * checked through the segment scanner, the integrity report and a sync recorder that logs file and
 * directory syncs and can make them fail. The failure tests show that a failed write or sync takes
 * its record back out of the file, leaves the writer failed for good, and releases the lock, so a
 * new writer finds exactly the records before the failure.
 */
#include "execution_log/wal_log_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../execution/execution_test_support.h"
#include "execution_log/log_test_support.h"
#include "execution_log/segment_scan.h"
#include "execution_log/segmented_wal_report.h"
#include "execution_log/wal_payload.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::LogRecord;

// Payload length that makes a 100-byte record.
constexpr std::size_t kPayload100 = 20;

// Defaults to a 64 MiB segment target and a sync every 64 records; check_record is set to
// check_record_payload, so payloads the log would refuse are rejected before anything is written.
WalLogWriterOptions options(SyncMode sync, std::uint64_t target = 64ull << 20,
                            std::uint32_t every = 64) {
    WalLogWriterOptions o;
    o.sync = sync;
    o.sync_every = every;
    o.segment_target_bytes = target;
    o.check_record = check_record_payload;
    return o;
}

// The writer, or nullopt with the error reported to the running test.
std::optional<WalLogWriter> open_ok(const std::string& root, WalLogWriterOptions o) {
    auto w = WalLogWriter::open(root, o);
    if (!w) {
        ADD_FAILURE() << log_message(w.error());
        return std::nullopt;
    }
    // The writer is moved out of the result; the lock and open segment go with it, as the
    // ownership test below relies on.
    return std::move(*w);
}

SegmentedWalIntegrityReport inspect_ok(const std::string& root) {
    auto r = inspect_segmented_wal_root(root);
    EXPECT_TRUE(r) << log_message(r.error());
    return r ? *r : SegmentedWalIntegrityReport{};
}

// Sizes of the listed segments in the order list_segment_ids gives them; a root that cannot be
// listed yields an empty vector.
std::vector<std::uint64_t> segment_sizes(const std::string& root) {
    std::vector<std::uint64_t> sizes;
    auto ids = list_segment_ids(root);
    if (ids) {
        for (const WalSegmentId id : *ids) {
            sizes.push_back(qx_test::file_size(segment_path(root, id)));
        }
    }
    return sizes;
}

std::string error_of(const LogResult<WalSequence>& r) {
    return r ? "ok" : log_message(r.error());
}

TEST(WalLogWriter, RecordsSpreadOverSegmentsFormOneSoundChain) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    // Ten 100-byte records against a 300-byte target fill three segments with three records each
    // and leave the tenth alone in a fourth.
    const auto sequences = qx_test::write_log(root, qx_test::note_records(10, kPayload100),
                                              options(SyncMode::Never, 300));
    EXPECT_EQ(sequences, (std::vector<WalSequence>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(segment_sizes(root), (std::vector<std::uint64_t>{300, 300, 300, 100}));

    SegmentedWalIntegrityReport expected;
    expected.segments = 4;
    expected.records = 10;
    expected.bytes = 1000;
    expected.first_sequence = 1;
    expected.last_sequence = 10;
    EXPECT_EQ(inspect_ok(root), expected);

    // Every record decodes back to what was appended, header fields included.
    fs::WholeFileReader reader;
    // Segment 2 starts with record 4, whose note payload is "note-3" padded with dots to 20 bytes.
    auto bytes = read_segment_file(segment_path(root, 2), reader);
    ASSERT_TRUE(bytes);
    auto view = WalRecordView::decode(*bytes);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->header.kind, 7);
    EXPECT_EQ(view->header.sequence, 4u);
    EXPECT_EQ(std::string(view->payload.begin(), view->payload.end()), "note-3..............");
}

TEST(WalLogWriter, ARecordThatWouldPassTheTargetStartsTheNextSegment) {
    struct Case {
        std::uint64_t target;
        std::vector<std::size_t> payloads;
        std::vector<std::uint64_t> segments;
    };
    // A record is 80 header bytes plus its payload; a segment with no records takes the next one
    // whatever its size, so a 580-byte record sits alone and a target of 0 still gets one record
    // per segment.
    const Case cases[] = {
        {200, {20, 20, 20}, {200, 100}},        // filling the target exactly stays
        {250, {20, 20, 20}, {200, 100}},        // the third would pass 250
        {100, {20, 20}, {100, 100}},            // one record per segment
        {150, {500, 20, 20}, {580, 100, 100}},  // a large record alone, then the next
        {0, {0, 0}, {80, 80}},                  // a segment always takes one record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        qx_test::ScratchDir dir;
        std::vector<LogRecord> records;
        for (const std::size_t n : c.payloads) {
            records.push_back({8, Bytes(n, 'x')});
        }
        qx_test::write_log(dir.path(), records, options(SyncMode::Never, c.target));
        EXPECT_EQ(segment_sizes(dir.path()), c.segments);
        EXPECT_TRUE(inspect_ok(dir.path()).clean);
    }
}

TEST(WalLogWriter, ReopeningContinuesTheChainInANewSegment) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    // Default options leave one 300-byte segment holding records 1 to 3.
    qx_test::write_log(root, qx_test::note_records(3, kPayload100));
    auto scan = scan_segment_file(segment_path(root, 1), 1, 0);
    ASSERT_TRUE(scan);

    {
        auto w = open_ok(root, options(SyncMode::EveryRecord));
        ASSERT_TRUE(w);
        // Opening never appends to an old segment: the writer starts segment 2 and takes its
        // sequence and link from the scan of what exists.
        EXPECT_EQ(w->current_segment_id(), 2u);
        EXPECT_EQ(w->next_sequence(), 4u);
        EXPECT_EQ(w->last_sequence(), 3u);
        EXPECT_EQ(w->last_link(), scan->next_link);
        EXPECT_EQ(qx_test::file_size(segment_path(root, 1)), 300u);  // never reopened
        EXPECT_EQ(w->append(8, Bytes{1, 2, 3}).value(), 4u);
        EXPECT_EQ(w->append(9, {}).value(), 5u);
        ASSERT_TRUE(w->close());
    }
    // A writer that appends nothing leaves an empty segment, which the chain passes over.
    {
        // This writer creates segment 3 and closes it empty.
        auto idle = open_ok(root, options(SyncMode::EveryRecord));
        ASSERT_TRUE(idle);
        ASSERT_TRUE(idle->close());
    }
    {
        auto w = open_ok(root, options(SyncMode::EveryRecord));
        ASSERT_TRUE(w);
        // Segment 4 follows the empty segment 3, and numbering continues after record 5.
        EXPECT_EQ(w->current_segment_id(), 4u);
        EXPECT_EQ(w->next_sequence(), 6u);
        EXPECT_EQ(w->append(7, Bytes{9}).value(), 6u);
        ASSERT_TRUE(w->close());
    }
    const SegmentedWalIntegrityReport r = inspect_ok(root);
    EXPECT_TRUE(r.clean);
    EXPECT_EQ(r.segments, 4u);
    EXPECT_EQ(r.records, 6u);
    EXPECT_EQ(r.last_sequence, 6u);
    // Index 2 is segment 3, the idle writer's empty file.
    EXPECT_EQ(segment_sizes(root)[2], 0u);

    // The new segment goes one above the highest listed id, gaps included.
    qx_test::ScratchDir gappy;
    std::uint64_t link = 0;
    qx_test::write_segment(gappy.path(), 5, qx_test::chained_records(1, 2, link));
    auto w = open_ok(gappy.path(), options(SyncMode::Never));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->current_segment_id(), 6u);
    // The link continues from the records in segment 5 even though no lower segments exist.
    EXPECT_EQ(w->last_link(), link);
    EXPECT_EQ(w->append(7, {}).value(), 3u);
}

TEST(WalLogWriter, ASecondWriterOfTheRootIsRefusedUntilTheFirstCloses) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    auto first = open_ok(root, options(SyncMode::Never));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->append(7, Bytes{1}));

    // The first writer still holds the lock, so this open fails before creating a segment.
    auto second = WalLogWriter::open(root, options(SyncMode::Never));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(second.error()),
              "order-manager log root is locked by another writer: " + root);
    EXPECT_EQ(segment_sizes(root), (std::vector<std::uint64_t>{81}));  // nothing created

    ASSERT_TRUE(first->close());
    auto third = open_ok(root, options(SyncMode::Never));
    ASSERT_TRUE(third);
    // Closing released the lock; the new writer continues after the single record.
    EXPECT_EQ(third->next_sequence(), 2u);
}

TEST(WalLogWriter, ADamagedRootIsRefusedWithTheScanMessageAndLeftAsItWas) {
    std::uint64_t link = 0;
    const Bytes two = qx_test::chained_records(1, 2, link);
    Bytes torn = qx_test::chained_records(3, 2, link);
    // Removing one byte leaves segment 2's second 83-byte record with 82 bytes.
    torn.pop_back();
    std::uint64_t again = 0;
    const Bytes restart = qx_test::chained_records(1, 1, again);

    struct Case {
        const char* what;
        Bytes second;
        std::string message;
    };
    const Case cases[] = {
        {"torn last record", torn, "truncated WAL frame: required 83, actual 82"},
        {"restarting", restart, "WAL sequence regression: expected 3, actual 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx_test::ScratchDir dir;
        qx_test::write_segment(dir.path(), 1, two);
        qx_test::write_segment(dir.path(), 2, c.second);
        // Opening scans the existing chain first and fails with the scan's message; the sizes
        // below show no new segment was made.
        auto w = WalLogWriter::open(dir.path(), options(SyncMode::EveryRecord));
        ASSERT_FALSE(w);
        EXPECT_EQ(log_message(w.error()), c.message);
        EXPECT_EQ(segment_sizes(dir.path()),
                  (std::vector<std::uint64_t>{two.size(), c.second.size()}));
        // The refused writer released its lock.
        EXPECT_EQ(log_message(WalLogWriter::open(dir.path(), {}).error()), c.message);
    }

    qx_test::ScratchDir full;
    // The largest segment id leaves no id above it for a new segment.
    qx_test::write_segment(full.path(), 18446744073709551615ull, {});
    auto w = WalLogWriter::open(full.path(), {});
    ASSERT_FALSE(w);
    EXPECT_EQ(log_message(w.error()), "order-manager log segment id space is exhausted");

    qx_test::ScratchDir bad;
    // EveryN with an interval of 0 is refused at open.
    auto zero = WalLogWriter::open(bad.path(), options(SyncMode::EveryN, 1000, 0));
    ASSERT_FALSE(zero);
    EXPECT_EQ(log_message(zero.error()), "order-manager log sync interval is zero");
}

TEST(WalLogWriter, RecordsTheLogWouldRefuseAreRefusedWithoutHarm) {
    qx_test::ScratchDir dir;
    auto w = open_ok(dir.path(), options(SyncMode::EveryRecord));
    ASSERT_TRUE(w);
    Bytes bad_event =
        qx_test::event_record(qx_test::venue_event(ExecutionType::New, "o-1")).payload;
    bad_event[2] = 14;  // execution kind out of range

    struct Case {
        std::uint16_t kind;
        Bytes payload;
        std::string message;
    };
    // Unknown kinds and payloads their decoder rejects are refused by check_record before any byte
    // is written, so the writer does not fail and its segment stays empty.
    const Case cases[] = {
        {0, {}, "unknown WAL record kind 0"},     {10, {}, "unknown WAL record kind 10"},
        {1, {2, 0, 1}, "truncated WAL payload"},  {2, {2, 0, 4, 0}, "invalid WAL command kind"},
        {5, bad_event, "invalid execution type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(w->append(c.kind, c.payload)), c.message) << c.kind;
    }
    EXPECT_FALSE(w->failure());
    EXPECT_EQ(w->current_segment_bytes(), 0u);

    const LogRecord submit = qx_test::command_record(qx_test::limit_order("o-1"));
    const LogRecord event = qx_test::event_record(qx_test::venue_event(ExecutionType::New, "o-1"));
    // Refused appends used up no sequence, so the valid records still take 1 and 2.
    EXPECT_EQ(w->append(submit.kind, submit.payload).value(), 1u);
    EXPECT_EQ(w->append(event.kind, event.payload).value(), 2u);
    ASSERT_TRUE(w->close());
    // After close, append fails with a fixed message and writes nothing.
    EXPECT_EQ(error_of(w->append(7, {})), "order-manager log writer is closed");
    EXPECT_TRUE(w->close());  // closing again does nothing

    const SegmentedWalIntegrityReport r = inspect_ok(dir.path());
    EXPECT_TRUE(r.clean);
    EXPECT_EQ(r.records, 2u);
}

TEST(WalLogWriter, EachPolicySyncsWhereItPromises) {
    struct Case {
        SyncMode policy;
        // Sizes at which segments 1, 2 and 3 were synced, close included.
        std::vector<std::vector<std::uint64_t>> file_syncs;
        WalSequence synced_before_close;
        std::size_t dir_syncs;  // the root's parent at creation, and the root per new segment
    };
    // Seven 100-byte records, a 300-byte target and a sync every 2 put records 1 to 3, 4 to 6 and
    // 7 in three segments; the third segment's 100 is the final sync at close. Under EveryN the
    // sizes show the count restarting at each rotation: segment 2 syncs at its second record
    // (200), not at record 4. Directory syncs are the parent once plus the root per segment.
    const Case cases[] = {
        {SyncMode::EveryRecord, {{100, 200, 300}, {100, 200, 300}, {100}}, 7, 4},
        {SyncMode::EveryN, {{200, 300}, {200, 300}, {100}}, 6, 4},
        {SyncMode::OnSegmentEnd, {{300}, {300}, {100}}, 6, 4},
        {SyncMode::Never, {{}, {}, {}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        qx_test::ScratchDir dir;
        const std::string root = dir / "log";
        // The recorder watches syncs under the scratch directory, so segment paths are named
        // relative to it, as log/ plus the file name.
        qx_test::SyncRecorder recorder(dir.path());
        auto w = open_ok(root, options(c.policy, 300, 2));
        ASSERT_TRUE(w);
        for (const LogRecord& r : qx_test::note_records(7, kPayload100)) {
            ASSERT_TRUE(w->append(r.kind, r.payload));
        }
        // Only EveryRecord has synced record 7 before close; the others leave it to the final
        // sync.
        EXPECT_EQ(w->last_synced_sequence(), c.synced_before_close);
        ASSERT_TRUE(w->close());
        for (WalSegmentId id = 1; id <= 3; ++id) {
            EXPECT_EQ(recorder.file_syncs("log/" + segment_file_name(id)), c.file_syncs[id - 1])
                << id;
        }
        EXPECT_EQ(recorder.dir_syncs(), c.dir_syncs);
    }
}

// A writer that is let go without close() still gets its policy's final sync, once, from its
// last owner: moved-from writers release nothing and sync nothing, and a writer that is
// assigned over is closed first.
TEST(WalLogWriter, TheLastOwnerOfAWriterClosesItWithItsFinalSync) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    const std::string other_root = dir / "other";
    const std::string seg1 = "log/" + segment_file_name(1);
    const std::string other_seg1 = "other/" + segment_file_name(1);
    qx_test::SyncRecorder recorder(dir.path());
    {
        // Two 81-byte records in segment 1, which OnSegmentEnd leaves unsynced for now.
        std::optional<WalLogWriter> first = open_ok(root, options(SyncMode::OnSegmentEnd));
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->append(7, Bytes{1}));
        ASSERT_TRUE(first->append(7, Bytes{2}));
        // Moving the writer out and destroying the moved-from one must neither sync nor release
        // the lock.
        WalLogWriter taken(std::move(*first));
        first.reset();
        EXPECT_TRUE(recorder.file_syncs(seg1).empty());
        auto second = WalLogWriter::open(root, options(SyncMode::Never));
        ASSERT_FALSE(second) << "the lock moved with the writer";

        auto target = open_ok(other_root, options(SyncMode::EveryN, 64ull << 20, 10));
        ASSERT_TRUE(target);
        ASSERT_TRUE(target->append(7, Bytes{3}));
        *target = std::move(taken);
        // The assignment above closed the writer target held: its final sync covered its one
        // 81-byte record, and its lock on other_root was released.
        EXPECT_EQ(recorder.file_syncs(other_seg1), std::vector<std::uint64_t>{81});
        // The temporary writer takes the freed lock and gives it back at the end of the statement,
        // syncing nothing under Never.
        EXPECT_TRUE(open_ok(other_root, options(SyncMode::Never)));  // its lock released

        // target now writes the root, so this is sequence 3 in the same segment, bringing it to
        // 243 bytes.
        EXPECT_EQ(target->append(7, Bytes{4}).value(), 3u);
        EXPECT_TRUE(recorder.file_syncs(seg1).empty());
        // The moved-from writer acts as closed, and closing it again succeeds without effect.
        EXPECT_EQ(error_of(taken.append(7, {})), "order-manager log writer is closed");
        EXPECT_TRUE(taken.close());
    }
    // The only sync of segment 1 comes when target goes out of scope, covering all three records.
    EXPECT_EQ(recorder.file_syncs(seg1), std::vector<std::uint64_t>{243});
    EXPECT_EQ(recorder.file_syncs(other_seg1), std::vector<std::uint64_t>{81});
}

TEST(WalLogWriter, OpeningSyncsTheLastSegmentWithRecordsAndSyncAlwaysSyncs) {
    qx_test::ScratchDir dir;
    // Four 100-byte records against a 300-byte target: segment 1 holds three, segment 2 one.
    qx_test::write_log(dir.path(), qx_test::note_records(4, kPayload100),
                       options(SyncMode::Never, 300));
    // An empty segment after the records: the one to sync is the one before it.
    {
        auto idle = open_ok(dir.path(), options(SyncMode::Never));
        ASSERT_TRUE(idle);
        ASSERT_TRUE(idle->close());
    }

    qx_test::SyncRecorder recorder(dir.path());
    // Under Never, opening syncs nothing and counts no sequence as synced, though records 1 to 4
    // exist.
    auto never = open_ok(dir.path(), options(SyncMode::Never));
    ASSERT_TRUE(never);
    EXPECT_EQ(never->last_synced_sequence(), 0u);
    EXPECT_TRUE(recorder.syncs().empty());
    ASSERT_TRUE(never->append(7, Bytes{1}));
    ASSERT_TRUE(never->sync());  // the host's own request is honoured under Never too
    EXPECT_EQ(never->last_synced_sequence(), 5u);
    // The one-byte record lives in segment 4, created by this writer after the idle writer's empty
    // segment 3.
    EXPECT_EQ(recorder.file_syncs(segment_file_name(4)), (std::vector<std::uint64_t>{81}));
    ASSERT_TRUE(never->close());

    // Under a syncing policy, opening syncs segment 4, the last one with records, and counts up to
    // sequence 5 as synced; segments 2 and 3 are not synced.
    auto durable = open_ok(dir.path(), options(SyncMode::OnSegmentEnd));

    ASSERT_TRUE(durable);
    EXPECT_EQ(durable->last_synced_sequence(), 5u);
    EXPECT_EQ(recorder.file_syncs(segment_file_name(4)), (std::vector<std::uint64_t>{81, 81}));
    EXPECT_TRUE(recorder.file_syncs(segment_file_name(2)).empty());
    EXPECT_TRUE(recorder.file_syncs(segment_file_name(3)).empty());
}

TEST(WalLogWriter, AFailedSyncTakesTheRecordBackAndFailsTheWriter) {
    struct Case {
        const char* what;
        WalLogWriterOptions options;
        std::size_t good;  // records appended before the failing one
        std::uint64_t size_after;
        WalSequence synced_after;
    };
    // The record after `good` hits a failing sync; size_after is segment 1 once that record is
    // taken back, and synced_after is what had been synced before. Under every 3, records 1 and 2
    // were never synced, hence 0.
    const Case cases[] = {
        {"every record", options(SyncMode::EveryRecord), 2, 200, 2},
        {"third of every 3", options(SyncMode::EveryN, 1 << 20, 3), 2, 200, 0},
        // The rotation sync fails before the next segment exists: nothing of record 4 is written.
        {"rotation", options(SyncMode::OnSegmentEnd, 300), 3, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx_test::ScratchDir dir;
        const std::string root = dir / "log";
        const std::string seg1 = segment_path(root, 1);
        qx_test::SyncRecorder recorder(dir.path());
        auto w = open_ok(root, c.options);
        ASSERT_TRUE(w);
        const auto records = qx_test::note_records(c.good + 1, kPayload100);
        for (std::size_t i = 0; i < c.good; ++i) {
            ASSERT_TRUE(w->append(records[i].kind, records[i].payload));
        }
        const std::uint64_t link = w->last_link();
        // From here every sync of a segment file fails with EIO.
        recorder.fail_files_containing(".qxwal", EIO);
        const std::string eio = fs::errno_text(EIO);
        EXPECT_EQ(error_of(w->append(records[c.good].kind, records[c.good].payload)), eio);
        // The failed record is cut from the file and neither the sequence nor the link advances,
        // so the disk keeps a sound chain.
        EXPECT_EQ(qx_test::file_size(seg1), c.size_after);
        EXPECT_FALSE(fs::exists(segment_path(root, 2)));
        EXPECT_EQ(w->next_sequence(), c.good + 1);
        EXPECT_EQ(w->last_link(), link);
        EXPECT_EQ(w->last_synced_sequence(), c.synced_after);

        // Failed for good: the same error, even once syncs work again.
        recorder.fail_files_containing("", 0);
        // Even with syncs working again, the writer keeps returning the stored error.
        EXPECT_EQ(error_of(w->append(7, Bytes{1})), eio);
        ASSERT_FALSE(w->sync());
        EXPECT_EQ(log_message(w->sync().error()), eio);
        // close reports the failure as well and leaves the file as it was.
        ASSERT_FALSE(w->close());
        EXPECT_EQ(qx_test::file_size(seg1), c.size_after);

        // The lock is released; a new writer finds the records before the failure.
        auto again = open_ok(root, c.options);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->next_sequence(), c.good + 1);
        // The new writer reuses the sequence of the record that was taken back.
        EXPECT_EQ(again->append(7, Bytes{1}).value(), c.good + 1);
        ASSERT_TRUE(again->close());
        EXPECT_TRUE(inspect_ok(root).clean);
    }
}

TEST(WalLogWriter, AnExplicitSyncThatFailsFailsTheWriterAndKeepsTheRecords) {
    qx_test::ScratchDir dir;
    qx_test::SyncRecorder recorder(dir.path());
    auto w = open_ok(dir.path(), options(SyncMode::OnSegmentEnd));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->append(7, Bytes{1}));
    recorder.fail_files_containing(".qxwal", EIO);
    // A failed explicit sync fails the writer, but unlike a failed append it keeps the written
    // record: the file stays at 81 bytes and nothing counts as synced.
    ASSERT_FALSE(w->sync());
    EXPECT_TRUE(w->failure());
    EXPECT_EQ(error_of(w->append(7, Bytes{2})), fs::errno_text(EIO));
    EXPECT_EQ(qx_test::file_size(segment_path(dir.path(), 1)), 81u);
    EXPECT_EQ(w->last_synced_sequence(), 0u);
}

// Runs `body` in a forked child and returns the "key=value" lines it printed to the pipe.
std::map<std::string, std::string> run_in_child(const std::function<std::string()>& body) {
    // If the pipe cannot be made, the map comes back empty.
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    // The child leaves through _exit so the parent's exit handlers and buffered output do not run
    // a second time in the fork.
    if (pid == 0) {
        ::close(fds[0]);
        const std::string out = body();
        [[maybe_unused]] const ssize_t n = ::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // Reading ends at end of file, which comes once the child exits, because the parent has
    // already closed its own write end.
    std::string text;
    char buf[1024];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::map<std::string, std::string> kv;
    std::istringstream in(text);
    // Each line is split at its first '='; lines without one are dropped and a repeated key keeps
    // its last value.
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            kv[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return kv;
}

TEST(WalLogWriter, AShortWriteIsTakenBackAndFailsTheWriter) {
    qx_test::ScratchDir dir;
    const std::string root = dir.path();
    // The file-size limit lets the third record's write reach the file only in part.
    const auto kv = run_in_child([&]() {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of killing the child.
        struct rlimit lim;
        ::getrlimit(RLIMIT_FSIZE, &lim);
        // 250 bytes admits records 1 and 2 (200 bytes) and only part of record 3.
        lim.rlim_cur = 250;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        std::ostringstream out;
        auto w = WalLogWriter::open(root, options(SyncMode::EveryRecord));
        if (!w) {
            return "open=" + log_message(w.error()) + "\n";
        }
        const auto records = qx_test::note_records(3, kPayload100);
        for (std::size_t i = 0; i < records.size(); ++i) {
            out << "append" << i + 1 << "="
                << error_of(w->append(records[i].kind, records[i].payload)) << "\n";
        }
        out << "size=" << qx_test::file_size(segment_path(root, 1)) << "\n";
        out << "next=" << w->next_sequence() << "\n";
        out << "later=" << error_of(w->append(7, {})) << "\n";
        return out.str();
    });
    EXPECT_EQ(kv.count("open"), 0u) << kv.at("open");
    EXPECT_EQ(kv.at("append1"), "ok");
    EXPECT_EQ(kv.at("append2"), "ok");
    EXPECT_EQ(kv.at("append3"), fs::errno_text(EFBIG));
    // The partly written third record was cut back off, leaving 200.
    EXPECT_EQ(kv.at("size"), "200");
    // The next sequence stays 3, and any later append returns the same EFBIG error.
    EXPECT_EQ(kv.at("next"), "3");
    EXPECT_EQ(kv.at("later"), fs::errno_text(EFBIG));

    // The parent, free of the limit, finds a clean log of the two records.
    const SegmentedWalIntegrityReport r = inspect_ok(root);
    EXPECT_TRUE(r.clean);
    EXPECT_EQ(r.records, 2u);
}

}  // namespace
}  // namespace qx::exec
