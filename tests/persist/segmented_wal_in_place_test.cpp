// Frames encoded in place into the log's write buffer, with their checksums chained later in
// groups, must give exactly the bytes of frames encoded one by one: the same segment files,
// seals, manifest and counters, across rollovers and for payloads of many lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "persist/market_data_segmented/segmented_wal.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using qx_test::ScratchDir;

// Payload lengths 0..149 in a scattered order, so frames of many sizes meet in one group.
std::vector<std::uint8_t> payload_for(std::size_t i) {
    std::vector<std::uint8_t> p((i * 37) % 150);
    for (std::size_t k = 0; k < p.size(); ++k) {
        p[k] = static_cast<std::uint8_t>(i * 13 + k);
    }
    return p;
}

SegmentedMarketDataWalConfig config_for(const std::string& root, MarketDataWalSyncPolicy policy,
                                        std::uint64_t write_buffer) {
    SegmentedMarketDataWalConfig c;
    c.segment_root = root;
    c.segment_byte_target = 1500;  // a rollover every dozen frames or so
    c.max_payload_bytes = 4096;
    c.sync_policy = policy;
    c.write_buffer_bytes = write_buffer;
    return c;
}

TEST(SegmentedWalInPlace, SameBytesAsFramesEncodedOneByOne) {
    struct Case {
        const char* name;
        MarketDataWalSyncPolicy policy;
        std::uint64_t write_buffer;
    };
    const Case cases[] = {
        {"every frame written alone", MarketDataWalSyncPolicy::never(), 0},
        {"small buffer, written mid-run", MarketDataWalSyncPolicy::on_segment_end(), 300},
        {"default buffer", MarketDataWalSyncPolicy::never(), kDefaultWriteBufferBytes},
        {"sync every 3 records", MarketDataWalSyncPolicy::every_n_records(3), 4096},
        {"sync every record", MarketDataWalSyncPolicy::every_record(), 4096},
    };
    constexpr std::size_t kRecords = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string copied = dir / "copied";
        const std::string in_place = dir / "in-place";
        LogCounters copied_counters;
        LogCounters in_place_counters;
        {
            auto a = SegmentedMarketDataWal::open(config_for(copied, c.policy, c.write_buffer));
            auto b = SegmentedMarketDataWal::open(config_for(in_place, c.policy, c.write_buffer));
            ASSERT_TRUE(a && b);
            for (std::size_t i = 0; i < kRecords; ++i) {
                const std::vector<std::uint8_t> p = payload_for(i);
                Result<std::uint64_t> sa =
                    (*a)->append_record(kTradeKind, i, i + 1, 10 * i, 20 * i, p);
                Result<std::uint64_t> sb = (*b)->append_record_in_place(
                    kTradeKind, i, i + 1, 10 * i, 20 * i, p.size(), [&](std::uint8_t* out) {
                        if (!p.empty()) {
                            std::memcpy(out, p.data(), p.size());
                        }
                    });
                ASSERT_TRUE(sa && sb);
                EXPECT_EQ(*sa, *sb);
            }
            (*b)->settle_chain();
            EXPECT_EQ((*a)->chain_value(), (*b)->chain_value());
            // The rows agree but for the roots in their paths.
            std::vector<MarketDataWalSegmentMetadata> rows = (*b)->segments();
            for (MarketDataWalSegmentMetadata& row : rows) {
                row.path = fs::join(copied, segment_file_name(row.id));
            }
            EXPECT_EQ((*a)->segments(), rows);
            copied_counters = (*a)->counters();
            in_place_counters = (*b)->counters();
        }
        EXPECT_EQ(copied_counters.appended_frames, in_place_counters.appended_frames);
        EXPECT_EQ(copied_counters.syncs, in_place_counters.syncs);
        EXPECT_EQ(copied_counters.seals, in_place_counters.seals);
        EXPECT_EQ(copied_counters.rotations, in_place_counters.rotations);
        EXPECT_EQ(copied_counters.manifest_writes, in_place_counters.manifest_writes);

        const auto files = qx_test::segment_files(in_place);
        ASSERT_GE(files.size(), 4u) << "the run crosses several rollovers";
        EXPECT_EQ(qx_test::segment_files(copied), files);
        EXPECT_EQ(qx_test::read_bytes(fs::join(copied, "manifest.qxmm")),
                  qx_test::read_bytes(fs::join(in_place, "manifest.qxmm")));

        // Independently of the log: every frame re-encoded on its own from its fields and its
        // payload, chained to the frame before it across the segment files, gives its bytes.
        std::uint32_t previous = 0;
        std::size_t data_frames = 0;
        for (const std::vector<std::uint8_t>& file : files) {
            for (std::size_t pos = 0; pos < file.size();) {
                ASSERT_LE(pos + kHeaderBytes, file.size());
                const StoredHeader h = decode_header(file.data() + pos);
                const std::size_t size = kHeaderBytes + h.payload_length;
                ASSERT_LE(pos + size, file.size());
                FrameHeader fields = h.fields;
                fields.previous_checksum = previous;
                const std::span<const std::uint8_t> payload(file.data() + pos + kHeaderBytes,
                                                            h.payload_length);
                std::vector<std::uint8_t> one;
                ASSERT_TRUE(encode_market_data_wal_frame_into(one, payload, fields));
                ASSERT_EQ(one,
                          std::vector<std::uint8_t>(file.begin() + pos, file.begin() + pos + size))
                    << "frame " << h.fields.wal_sequence;
                if (h.fields.kind != kSegmentSealKind) {
                    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()),
                              payload_for(data_frames));
                    ++data_frames;
                }
                previous = h.checksum;
                pos += size;
            }
        }
        EXPECT_EQ(data_frames, kRecords);
    }
}

}  // namespace
}  // namespace qx::persist::wal
