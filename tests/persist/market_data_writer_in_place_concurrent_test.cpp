// The background writer encodes records in place into the log's write buffer and chains their
// checksums in batches; the log it leaves must be the one a single thread appending the same
// records one by one makes, across rollovers and for payloads of many lengths.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/market_data_writer/writer.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using qx_test::ScratchDir;

SegmentedMarketDataWalConfig config_for(const std::string& root) {
    SegmentedMarketDataWalConfig c;
    c.segment_root = root;
    c.segment_byte_target = 1500;  // a rollover every dozen frames or so
    c.max_payload_bytes = 4096;
    c.sync_policy = MarketDataWalSyncPolicy::on_segment_end();
    return c;
}

TEST(MarketDataWriterInPlace, WriterLogEqualsRecordByRecordLog) {
    ScratchDir dir;
    const std::string direct = dir / "direct";
    const std::string written = dir / "writer";
    std::vector<NormalizedMarketDataRecord> records;
    for (std::uint64_t i = 1; i <= 500; ++i) {
        // Symbols of 1 to 23 bytes: payloads of many lengths.
        records.push_back(
            qx_test::sample_trade(i, std::string(1 + i % 23, static_cast<char>('A' + i % 26))));
    }
    {
        auto wal = SegmentedMarketDataWal::open(config_for(direct));
        ASSERT_TRUE(wal);
        std::vector<std::uint8_t> payload;
        for (const NormalizedMarketDataRecord& r : records) {
            ASSERT_TRUE(r.input().encode_into(payload));
            ASSERT_TRUE((*wal)->append_record(kTradeKind, r.sequence, r.sequence, r.ts_exchange_ns,
                                              r.ts_recv_ns, payload));
        }
    }
    {
        auto writer = BoundedMarketDataWalWriter::start(config_for(written), {});
        ASSERT_TRUE(writer);
        MarketDataWalProducer p = writer->producer();
        for (const NormalizedMarketDataRecord& r : records) {
            NormalizedMarketDataRecord copy = r;
            for (;;) {
                Admission a = p.try_append_normalized_owned(std::move(copy));
                if (a) {
                    break;
                }
                ASSERT_EQ(a.error().kind, TryErrorKind::QueueFull);
                copy = std::move(a.error().record);
                std::this_thread::yield();
            }
        }
        ShutdownResult m = writer->shutdown();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->written_records, records.size());
    }
    const auto files = qx_test::segment_files(written);
    ASSERT_GE(files.size(), 10u);
    EXPECT_EQ(qx_test::segment_files(direct), files);
    EXPECT_EQ(qx_test::read_log(written).records, records);
}

}  // namespace
}  // namespace qx::persist::wal
