// What a flush of the background writer promises: every record it reports durable lies in a
// segment file that was synced with it, and in a directory that was synced with the file; when a
// sync fails the writer stops and names that failure as its error.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "persist/market_data_writer/writer.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using qx_test::ScratchDir;
using qx_test::SyncRecorder;

// Trade records of this venue and symbol make 107-byte frames: four fit a 512-byte segment
// with its seal, so a few dozen records spread over many sealed segments.
using qx_test::small_segments;

void admit_all(MarketDataWalProducer& p, std::uint64_t count) {
    for (std::uint64_t n = 1; n <= count; ++n) {
        NormalizedMarketDataRecord r = qx_test::sample_trade(n);
        for (;;) {
            Admission a = p.try_append_normalized_owned(std::move(r));
            if (a) {
                break;
            }
            ASSERT_EQ(a.error().kind, TryErrorKind::QueueFull);
            r = std::move(a.error().record);
            std::this_thread::yield();
        }
    }
}

TEST(MarketDataWriterDurability, FlushCoversEverySegmentWrittenSinceTheLastOne) {
    for (const MarketDataWalSyncPolicy& policy :
         {MarketDataWalSyncPolicy::never(), MarketDataWalSyncPolicy::every_n_records(1000)}) {
        SCOPED_TRACE(static_cast<int>(policy.mode));
        ScratchDir dir;
        SyncRecorder syncs(dir.path());
        const std::string root = dir / "wal";
        auto writer = BoundedMarketDataWalWriter::start(small_segments(root, policy), {});
        ASSERT_TRUE(writer) << writer.error().message;
        MarketDataWalProducer p = writer->producer();
        admit_all(p, 40);
        ASSERT_TRUE(writer->flush());

        const MarketDataWalWriterMetrics m = writer->metrics();
        ASSERT_EQ(m.written_records, 40u);
        ASSERT_TRUE(m.last_durable_sequence);
        EXPECT_EQ(m.last_durable_sequence, m.last_written_sequence);

        // Everything the flush reports durable was synced, in every segment it spans.
        fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
        ASSERT_TRUE(entries);
        int segments = 0;
        for (const fs::DirEntry& e : *entries) {
            if (!looks_like_segment_file_name(e.name)) {
                continue;
            }
            ++segments;
            const std::string path = fs::join(root, e.name);
            EXPECT_EQ(syncs.synced_size(path), fs::metadata(path)->size) << e.name;
            EXPECT_TRUE(syncs.dir_synced_with(root, e.name)) << e.name;
        }
        EXPECT_GE(segments, 10);
        ASSERT_TRUE(writer->shutdown());
    }
}

TEST(MarketDataWriterDurability, FailedSyncAtASealStopsTheWriterAndIsItsError) {
    ScratchDir dir;
    SyncRecorder syncs(dir.path());
    syncs.fail_files_containing(segment_file_name(1), EIO);
    auto writer = BoundedMarketDataWalWriter::start(
        small_segments(dir / "wal", MarketDataWalSyncPolicy::never()), {});
    ASSERT_TRUE(writer);
    MarketDataWalProducer p = writer->producer();
    for (std::uint64_t n = 1; n <= 10 && !writer->metrics().stopped; ++n) {
        (void)p.try_append_normalized_owned(qx_test::sample_trade(n));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!writer->metrics().stopped && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const MarketDataWalWriterMetrics m = writer->metrics();
    ASSERT_TRUE(m.stopped);
    EXPECT_TRUE(m.degraded);
    EXPECT_EQ(m.sync_failures, 1u);
    EXPECT_FALSE(m.last_durable_sequence) << "nothing was synced";
    ASSERT_TRUE(writer->last_error());
    EXPECT_NE(writer->last_error()->find("(os error 5)"), std::string::npos)
        << *writer->last_error();
    // Later calls see the stop; the error stays the first cause.
    EXPECT_FALSE(p.try_append_normalized_owned(qx_test::sample_trade(11)));
    EXPECT_FALSE(writer->flush());
    EXPECT_NE(writer->last_error()->find("(os error 5)"), std::string::npos);
}

}  // namespace
}  // namespace qx::persist::wal
