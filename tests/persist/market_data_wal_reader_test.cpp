// Reading a whole root back into normalized records, across segments.
#include <gtest/gtest.h>

#include <vector>

#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/wal_reader.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

TEST(MarketDataWalReader, DecodesDataFramesAcrossSegmentsAndCountsTheRest) {
    qx_test::ScratchDir dir;
    const NormalizedMarketDataRecord trade = qx_test::sample_trade(10);
    // The trailing 0x10 is passed through as given; the test only needs this record to round-trip
    // equal to what was written, so the book update must survive encode and decode unchanged.
    const NormalizedMarketDataRecord book = NormalizedMarketDataRecord::from_book_update(
        BookUpdate{SymbolId{"CME", "NQZ5"}, Side::Ask, 2, 2100000, 5, BookAction::Upsert, 11, 3000,
                   4000},
        0x10);
    // Encodes the record's input and appends it under its own kind, passing the record's sequence
    // as both source sequences; the ASSERTs inside the lambda only return from the lambda, so a
    // failure here still lets the test continue.
    const auto put = [](SegmentedMarketDataWal& wal, const NormalizedMarketDataRecord& r) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(r.input().encode_into(bytes));
        ASSERT_TRUE(wal.append_record(static_cast<std::uint16_t>(r.kind), r.sequence, r.sequence,
                                      r.ts_exchange_ns, r.ts_recv_ns, bytes));
    };
    {
        SegmentedMarketDataWalConfig c;
        c.segment_root = dir.path();
        auto wal = SegmentedMarketDataWal::open(c);
        ASSERT_TRUE(wal);
        put(**wal, trade);
        put(**wal, book);
        // Appended under the trade kind, this frame is valid to the log but its payload cannot
        // decode, so the reader counts it in undecodable and never hands it to the callback.
        const std::vector<std::uint8_t> garbage = qx_test::bytes_of("not a record");
        ASSERT_TRUE((*wal)->append_record(kTradeKind, 0, 0, 0, 0, garbage));
        // Sealing here forces the next append into a new segment, which is why the report lists
        // two segments.
        ASSERT_TRUE((*wal)->seal_active_segment());
        put(**wal, qx_test::sample_trade(12));
    }
    std::vector<std::uint64_t> sequences;
    std::vector<NormalizedMarketDataRecord> records;
    Result<ReadSummary> s =
        read_normalized(dir.path(), [&](std::uint64_t seq, NormalizedMarketDataRecord&& r) {
            sequences.push_back(seq);
            records.push_back(std::move(r));
        });
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_TRUE(s->report.clean);
    EXPECT_EQ(s->report.segments.size(), 2u);
    EXPECT_EQ(s->records, 3u);
    EXPECT_EQ(s->undecodable, 1u);
    // These are the log's own sequences: 3 is the undecodable frame and 4 the frame written by the
    // seal, so the last trade lands at 5.
    EXPECT_EQ(sequences, (std::vector<std::uint64_t>{1, 2, 5}));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], trade);
    EXPECT_EQ(records[1], book);
    EXPECT_EQ(records[2], qx_test::sample_trade(12));

    // A root that does not exist reads as an empty log, not an error; FAIL proves the callback
    // never runs.
    Result<ReadSummary> none = read_normalized(dir / "missing", [](auto, auto&&) { FAIL(); });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->records, 0u);
}

}  // namespace
}  // namespace qx::persist::wal
