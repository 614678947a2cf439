// The order-manager log writer and the durable journal under file-system faults: every call
// they make (opening the root, its lock, new segments, writing and syncing records, syncing the
// directory, closing) is failed in turn. Whatever fails, the failure is reported with the
// system's error text, every record acknowledged before it is read back from the root, nothing
// half-written is left behind (the root scans clean), and a new writer continues the chain.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "durable_journal_workload.h"
#include "execution/in_memory_journal.h"
#include "execution_core/wal_replay_cursor.h"
#include "execution_log/durable_journal.h"
#include "execution_log/log_test_support.h"
#include "execution_log/recovery.h"
#include "execution_log/segmented_wal_report.h"
#include "helpers/fault_sweep.h"

namespace qx::exec {
namespace {

using fs::FsOp;
using qx_test::Bytes;
using qx_test::FaultTarget;
using qx_test::LogRecord;

// Calls the journal makes, whatever the path; faults are the system's EIO.
const std::vector<FaultTarget> kJournalCalls = {
    {FsOp::MakeDir, ""},  {FsOp::Open, ""},  {FsOp::Lock, ""},      {FsOp::ListDir, ""},
    {FsOp::PathStat, ""}, {FsOp::Write, ""}, {FsOp::Write, "", 30}, {FsOp::SyncData, ""},
    {FsOp::SyncDir, ""},  {FsOp::Close, ""},
};
// The writer also reads the segments of the root it continues.
const std::vector<FaultTarget> kWriterCalls = [] {
    std::vector<FaultTarget> calls = kJournalCalls;
    calls.emplace_back(FsOp::ReadAt, "");
    return calls;
}();

// Directories under /dev/shm when it exists: the sweeps sync a great deal, and where the
// bytes live does not matter to what is checked.
qx_test::ScratchDir scratch() {
    return qx_test::ScratchDir("qx-fault-", fs::exists("/dev/shm") ? "/dev/shm" : "");
}

// The payloads of the records in `root`, in log order.
std::vector<Bytes> log_payloads(const std::string& root) {
    std::vector<Bytes> out;
    auto ids = list_segment_ids(root);
    EXPECT_TRUE(ids);
    for (WalSegmentId id : ids ? *ids : std::vector<WalSegmentId>{}) {
        auto bytes = fs::read_file(segment_path(root, id));
        EXPECT_TRUE(bytes);
        WalReplayCursor cursor(
            {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, false);
        for (auto next = cursor.next_record(); next && *next; next = cursor.next_record()) {
            out.emplace_back((*next)->payload.begin(), (*next)->payload.end());
        }
    }
    return out;
}

WalLogWriterOptions every_record(std::uint64_t segment_target) {
    WalLogWriterOptions o;
    o.sync = SyncMode::EveryRecord;
    o.segment_target_bytes = segment_target;
    return o;
}

TEST(LogWriterFaults, AFailedCallLosesNoAcknowledgedRecordAndLeavesNoPartOfAnother) {
    const auto records = qx_test::note_records(8, 20);  // 100-byte records
    const WalLogWriterOptions options = every_record(300);
    const std::string eio = fs::errno_text(EIO);
    qx_test::sweep_faults(
        kWriterCalls, [&](fs::FaultInjectingFileSystem& faults, const fs::Fault* fault) {
            const qx_test::ScratchDir dir = scratch();
            const std::string root = dir / "log";
            // Two records written before, so that opening continues a root that holds some.
            const std::vector<LogRecord> before(records.begin(), records.begin() + 2);
            ASSERT_EQ(qx_test::write_log(root, before, options).size(), 2u);

            std::vector<Bytes> acknowledged = {before[0].payload, before[1].payload};
            std::optional<std::string> error;
            {
                const fs::ScopedFileSystem installed(faults);
                auto writer = WalLogWriter::open(root, options);
                if (!writer) {
                    error = log_message(writer.error());
                } else {
                    for (std::size_t i = 2; i < records.size() && !error; ++i) {
                        auto seq = writer->append(records[i].kind, records[i].payload);
                        if (seq) {
                            EXPECT_EQ(*seq, acknowledged.size() + 1);
                            acknowledged.push_back(records[i].payload);
                        } else {
                            error = log_message(seq.error());
                        }
                    }
                    if (auto closed = writer->close(); !closed && !error) {
                        error = log_message(closed.error());
                    }
                }
            }
            if (fault == nullptr) {
                ASSERT_FALSE(error) << *error;
                return;
            }
            if (error && fault->op == FsOp::PathStat && *error == fs::errno_text(EEXIST)) {
                // The listing takes a root whose metadata cannot be read for an empty one (as
                // readers must); the writer then refuses to create segment 1 over the one there.
            } else if (error) {
                EXPECT_EQ(*error, eio);
            }
            EXPECT_EQ(log_payloads(root), acknowledged);
            auto report = inspect_segmented_wal_root(root);
            ASSERT_TRUE(report) << log_message(report.error());
            EXPECT_TRUE(report->clean);
            EXPECT_EQ(report->records, acknowledged.size());

            auto again = WalLogWriter::open(root, options);
            ASSERT_TRUE(again) << log_message(again.error());
            EXPECT_EQ(again->append(7, Bytes{1}).value(), acknowledged.size() + 1);
        });
}

// A journal whose log fails part-way through a run of engine operations: the engine is told
// (the operation under way returns the journal error), and recovery of the directory gives
// back every order as the engine had it after the last operation that succeeded; only the
// orders the failing operation named may differ.
TEST(LogWriterFaults, RecoveryAfterAJournalFailureHoldsEveryAcknowledgedOrder) {
    constexpr int kSteps = 14;
    constexpr std::uint64_t kSeed = 7;
    const std::string eio = fs::errno_text(EIO);
    qx_test::sweep_faults(kJournalCalls, [&](fs::FaultInjectingFileSystem& faults,
                                             const fs::Fault* fault) {
        const qx_test::ScratchDir dir = scratch();
        const std::string root = dir / "log";
        int completed = 0;
        std::optional<std::string> error;
        {
            const fs::ScopedFileSystem installed(faults);
            auto journal = DurableJournal::open(root, every_record(2048));
            if (!journal) {
                error = log_message(journal.error());
            } else {
                const DurableJournal* log = journal->get();
                ExecutionEngine engine = qx_test::workload_engine(*std::move(journal));
                qx_test::Workload workload(kSeed);
                for (; completed < kSteps; ++completed) {
                    workload.step(engine);
                    if (log->writer().failure()) {
                        error = log_message(*log->writer().failure());
                        break;
                    }
                }
            }
        }
        if (fault == nullptr) {
            ASSERT_FALSE(error) << *error;
            EXPECT_GT(list_segment_ids(root)->size(), 2u) << "the run should rotate segments";
            return;
        }
        if (error) {
            EXPECT_EQ(*error, eio);
        }
        if (!fs::exists(root)) {
            EXPECT_EQ(completed, 0);
            return;
        }

        // The same operations in memory: the state after the acknowledged ones, and the
        // orders the failing one named.
        ExecutionEngine model = qx_test::workload_engine(std::make_unique<InMemoryJournal>());
        qx_test::Workload workload(kSeed);
        for (int i = 0; i < completed; ++i) {
            workload.step(model);
        }
        const auto before = qx_test::orders_of(model);
        workload.step(model);
        const std::set<std::string> in_flight(workload.touched().begin(), workload.touched().end());

        auto report = inspect_segmented_wal_root(root);
        ASSERT_TRUE(report) << log_message(report.error());
        EXPECT_TRUE(report->clean);
        auto recovered = recover_execution_state(root, std::nullopt, false);
        ASSERT_TRUE(recovered) << log_message(recovered.error());
        const auto got = qx_test::orders_of(recovered->state.orders);
        qx_test::expect_acknowledged_orders_kept(before, got, in_flight);
    });
}

}  // namespace
}  // namespace qx::exec
