// What the segmented log makes durable whatever its sync policy: every sealed segment is synced
// with its seal frame before the next segment starts, every new segment file and the root are
// synced into their directories, and a sync that fails at a seal is reported, never taken as
// done.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "persist/market_data_segmented/segmented_wal.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using qx_test::ScratchDir;
using qx_test::SyncRecorder;

// Frames of a 100-byte payload are 164 bytes: with a 512-byte target a segment holds two data
// frames and its seal (2 * 164 + 64 = 392; a third would leave no room for the seal).
using qx_test::small_segments;

Result<std::uint64_t> append(SegmentedMarketDataWal& wal) {
    const std::vector<std::uint8_t> payload(100, 0x5A);
    return wal.append_record(kTradeKind, 1, 1, 10, 20, payload);
}

TEST(SegmentedWalDurability, EverySegmentIsSyncedWholeAndEveryNewFileIsSyncedIntoTheRoot) {
    const MarketDataWalSyncPolicy policies[] = {
        MarketDataWalSyncPolicy::never(),
        MarketDataWalSyncPolicy::every_n_records(1000),
        MarketDataWalSyncPolicy::on_segment_end(),
        MarketDataWalSyncPolicy::every_record(),
    };
    for (const MarketDataWalSyncPolicy& policy : policies) {
        SCOPED_TRACE(static_cast<int>(policy.mode));
        ScratchDir dir;
        SyncRecorder syncs(dir.path());
        const std::string root = dir / "wal";
        auto wal = SegmentedMarketDataWal::open(small_segments(root, policy));
        ASSERT_TRUE(wal) << wal.error().message;
        for (int i = 0; i < 9; ++i) {
            ASSERT_TRUE(append(**wal));
        }
        const std::vector<MarketDataWalSegmentMetadata> sealed((*wal)->segments().begin(),
                                                               (*wal)->segments().end() - 1);
        ASSERT_EQ(sealed.size(), 4u);

        // Each closed segment was synced with every byte it holds, seal frame included, before
        // the log moved on; nothing later syncs it again.
        for (const MarketDataWalSegmentMetadata& s : sealed) {
            EXPECT_TRUE(s.sealed);
            EXPECT_EQ(syncs.synced_size(s.path), fs::metadata(s.path)->size) << s.path;
        }
        ASSERT_TRUE((*wal)->sync());
        EXPECT_EQ((*wal)->synced_sequence(), (*wal)->written_sequence());
        const MarketDataWalSegmentMetadata& active = (*wal)->active_segment();
        EXPECT_EQ(syncs.synced_size(active.path), fs::metadata(active.path)->size);

        // The new root is durable in its parent, every segment file in the root.
        EXPECT_TRUE(syncs.dir_synced_with(dir.path(), "wal"));
        for (const MarketDataWalSegmentMetadata& s : (*wal)->segments()) {
            EXPECT_TRUE(syncs.dir_synced_with(root, segment_file_name(s.id))) << s.id;
        }
    }
}

TEST(SegmentedWalDurability, ReopeningAfterASealSyncsTheSealedSegmentBeforeStartingTheNext) {
    ScratchDir dir;
    const std::string root = dir / "wal";
    {
        auto wal =
            SegmentedMarketDataWal::open(small_segments(root, MarketDataWalSyncPolicy::never()));
        ASSERT_TRUE(wal);
        ASSERT_TRUE(append(**wal));
        ASSERT_TRUE((*wal)->seal_active_segment());
    }
    // A writer stopped between the seal and its sync leaves the sealed segment possibly unsynced.
    SyncRecorder syncs(dir.path());
    auto wal = SegmentedMarketDataWal::open(small_segments(root, MarketDataWalSyncPolicy::never()));
    ASSERT_TRUE(wal);
    const std::string first = fs::join(root, segment_file_name(1));
    EXPECT_EQ(syncs.synced_size(first), fs::metadata(first)->size);
    EXPECT_TRUE(syncs.dir_synced_with(root, segment_file_name(2)));
}

TEST(SegmentedWalDurability, FailedSyncAtASealIsReturnedAndNothingCountsAsSynced) {
    for (const MarketDataWalSyncPolicy& policy :
         {MarketDataWalSyncPolicy::never(), MarketDataWalSyncPolicy::every_n_records(1000)}) {
        ScratchDir dir;
        SyncRecorder syncs(dir.path());
        syncs.fail_files_containing(segment_file_name(1), EIO);
        auto wal = SegmentedMarketDataWal::open(small_segments(dir / "wal", policy));
        ASSERT_TRUE(wal);
        ASSERT_TRUE(append(**wal));
        ASSERT_TRUE(append(**wal));
        Result<std::uint64_t> third = append(**wal);  // seals segment 1 first
        ASSERT_FALSE(third);
        EXPECT_EQ(third.error().kind, ErrorKind::Os);
        EXPECT_NE(third.error().message.find("(os error 5)"), std::string::npos)
            << third.error().message;
        EXPECT_EQ((*wal)->counters().sync_failures, 1u);
        EXPECT_EQ((*wal)->synced_sequence(), 0u);
        EXPECT_EQ((*wal)->active_segment().id, 1u) << "no new segment after a failed sync";
    }
}

}  // namespace
}  // namespace qx::persist::wal
