// The market-data WAL under file-system faults: each call the log makes (creating and locking
// the root, listing and reading it, creating a segment, writing and syncing frames, syncing the
// directory, writing and renaming the manifest) is failed in turn, and the background writer
// reports a failed write to its producers and flush callers.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "helpers/fault_sweep.h"
#include "persist/market_data_segmented/segment_root.h"
#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/market_data_writer/writer.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using fs::FsOp;
using Mode = SyncMode;

qx_test::ScratchDir scratch() {
    return qx_test::ScratchDir("qx-fault-", fs::exists("/dev/shm") ? "/dev/shm" : "");
}

SegmentedMarketDataWalConfig faulty_config(const std::string& root) {
    // 512-byte segments (a few records each, so seals, rotations and manifest rewrites happen),
    // a sync every second frame, each frame written as it is appended.
    SegmentedMarketDataWalConfig c = qx_test::small_segments(root, {Mode::EveryN, 2});
    c.sync_manifest = true;
    c.write_buffer_bytes = 0;
    return c;
}

// Whatever fails, the error is the system's text; every record acknowledged before it is read
// back in order (at most one more: the one whose sync failed after it was written); the root is
// clean unless a write was torn, which the log leaves as a torn tail that reopening refuses; a
// clean root reopens and continues the sequence.
TEST(SegmentedWalFaults, AFailedCallLosesNoAcknowledgedRecord) {
    const std::string eio = fs::errno_text(EIO);
    const std::vector<qx_test::FaultTarget> calls = {
        {FsOp::MakeDir, ""},       {FsOp::Open, "writer.lock"},  {FsOp::Lock, "writer.lock"},
        {FsOp::ListDir, ""},       {FsOp::Open, ".qxmw"},        {FsOp::Read, ".qxmw"},
        {FsOp::Write, ".qxmw"},    {FsOp::Write, ".qxmw", 40},   {FsOp::SyncData, ".qxmw"},
        {FsOp::SyncDir, ""},       {FsOp::Close, ".qxmw"},       {FsOp::Open, "manifest"},
        {FsOp::Write, "manifest"}, {FsOp::SyncData, "manifest"}, {FsOp::Rename, "manifest"},
    };
    constexpr std::uint64_t kBefore = 3;
    constexpr std::uint64_t kRecords = 12;
    qx_test::sweep_faults(calls, [&](fs::FaultInjectingFileSystem& faults, const fs::Fault* fault) {
        const qx_test::ScratchDir dir = scratch();
        const std::string root = dir / "wal";
        std::vector<NormalizedMarketDataRecord> acknowledged;
        std::vector<std::uint8_t> payload;
        const auto append_to = [&](SegmentedMarketDataWal& wal, std::uint64_t i) {
            const NormalizedMarketDataRecord r = qx_test::sample_trade(i);
            EXPECT_TRUE(r.input().encode_into(payload));
            Result<std::uint64_t> seq =
                wal.append_record(kTradeKind, i, i, r.ts_exchange_ns, r.ts_recv_ns, payload);
            if (seq) {
                acknowledged.push_back(r);
            }
            return seq ? std::optional<std::string>() : seq.error().message;
        };
        {
            // Records of an earlier writer, so that opening continues a log.
            auto wal = SegmentedMarketDataWal::open(faulty_config(root));
            ASSERT_TRUE(wal) << wal.error().message;
            for (std::uint64_t i = 1; i <= kBefore; ++i) {
                ASSERT_FALSE(append_to(**wal, i));
            }
            ASSERT_TRUE((*wal)->sync());
        }
        std::optional<std::string> error;
        {
            const fs::ScopedFileSystem installed(faults);
            auto wal = SegmentedMarketDataWal::open(faulty_config(root));
            if (!wal) {
                error = wal.error().message;
            } else {
                for (std::uint64_t i = kBefore + 1; i <= kRecords && !error; ++i) {
                    error = append_to(**wal, i);
                }
                if (!error) {
                    if (Status s = (*wal)->seal_active_segment(); !s) {
                        error = s.error().message;
                    }
                }
            }
        }
        if (fault == nullptr) {
            ASSERT_FALSE(error) << *error;
            return;
        }
        if (error) {
            EXPECT_EQ(*error, eio);
        }
        const qx_test::LogContents log = qx_test::read_log(root);
        ASSERT_TRUE(log.ok);
        ASSERT_GE(log.records.size(), acknowledged.size());
        EXPECT_LE(log.records.size(), acknowledged.size() + 1);
        EXPECT_TRUE(std::equal(acknowledged.begin(), acknowledged.end(), log.records.begin()));
        const bool torn =
            fault->op == FsOp::Write && fault->torn_after && fault->path_part == ".qxmw";
        EXPECT_EQ(log.report.clean, !torn);
        EXPECT_EQ(log.report.truncated_tail, torn);
        if (log.report.clean) {
            auto again = SegmentedMarketDataWal::open(faulty_config(root));
            ASSERT_TRUE(again) << again.error().message;
            EXPECT_EQ((*again)->next_sequence(), log.report.last_sequence.value_or(0) + 1);
        }
    });
}

// The background writer: a write that fails stops it; the producers' records are refused
// from then on, the flush under way reports the failure with the system's text, and the
// records written before it are in the log.
TEST(SegmentedWalFaults, TheWriterStopsOnAFailedWriteAndSaysWhy) {
    const qx_test::ScratchDir dir = scratch();
    const std::string root = dir / "wal";
    fs::FaultInjectingFileSystem faults;
    faults.add(fs::Fault::on(FsOp::Write, ".qxmw").at(4).with(ENOSPC));
    const fs::ScopedFileSystem installed(faults);
    SegmentedMarketDataWalConfig config = faulty_config(root);
    auto writer = BoundedMarketDataWalWriter::start(config, BoundedMarketDataWriterConfig());
    ASSERT_TRUE(writer) << writer.error().message;
    MarketDataWalProducer producer = writer->producer();
    for (std::uint64_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(producer.try_append_normalized_owned(qx_test::sample_trade(i)));
        ASSERT_TRUE(writer->flush());
    }
    ASSERT_TRUE(producer.try_append_normalized_owned(qx_test::sample_trade(4)));
    const auto flushed = writer->flush();
    ASSERT_FALSE(flushed);
    const std::string enospc = fs::errno_text(ENOSPC);
    EXPECT_EQ(flushed.error().message(), "market-data WAL persistence failed: " + enospc);
    EXPECT_EQ(producer.last_error(), enospc);
    EXPECT_FALSE(producer.try_append_normalized_owned(qx_test::sample_trade(5)));
    const MarketDataWalWriterMetrics m = producer.metrics();
    EXPECT_EQ(m.written_records, 3u);
    EXPECT_EQ(m.write_failures, 1u);
    EXPECT_TRUE(m.degraded);
    // Joins the worker, which has stopped already.
    EXPECT_FALSE(writer->shutdown());

    const qx_test::LogContents log = qx_test::read_log(root);
    ASSERT_TRUE(log.ok);
    EXPECT_TRUE(log.report.clean);
    ASSERT_EQ(log.records.size(), 3u);
    EXPECT_EQ(log.records[2], qx_test::sample_trade(3));
}

}  // namespace
}  // namespace qx::persist::wal
