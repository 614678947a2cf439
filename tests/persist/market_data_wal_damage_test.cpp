// A segment root damaged the ways disks and people damage it: the inspection names the first
// damaged place, and a clean-prefix read hands over exactly the frames before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "persist/market_data_segmented/segment_root.h"
#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/wal_damage.h"
#include "persist/wal_reader.h"
#include "persist/wal_scan.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

// Nine trades (sequences 1..9) in segments of three data frames and a seal; the third segment
// is left unsealed: trades 1-3 and a seal in segment 1, 4-6 and a seal in segment 2, 7-9 in
// segment 3 (eleven frames).
void write_log(const std::string& root) {
    SegmentedMarketDataWalConfig c;
    c.segment_root = root;
    // The 400-byte target is what makes each segment roll after three trades. Changing it, or the
    // size of the sample trade, moves every segment and frame number that the damage cases expect.
    c.segment_byte_target = 400;
    auto wal = SegmentedMarketDataWal::open(c);
    ASSERT_TRUE(wal) << wal.error().message;
    // The loop counter is passed as the source sequence, and the reads below collect it back
    // through r.sequence. The WAL numbers frames itself, seals included.
    for (std::uint64_t i = 1; i <= 9; ++i) {
        std::vector<std::uint8_t> bytes;
        const NormalizedMarketDataRecord r = qx_test::sample_trade(i);
        ASSERT_TRUE(r.input().encode_into(bytes));
        ASSERT_TRUE((*wal)->append_record(kTradeKind, i, 0, r.ts_exchange_ns, r.ts_recv_ns, bytes));
    }
}

std::string segment_path(const std::string& root, std::uint64_t id) {
    // The damage report's path is compared against this same name, so both must build it the same
    // way.
    return root + "/" + segment_file_name(id);
}

// Byte offset of the n-th frame (1-based) of a segment file.
std::uint64_t frame_offset(const std::string& path, std::uint64_t n) {
    std::vector<MarketDataWalRecord> frames;
    MarketDataWalFilter all;
    all.records = &frames;
    (void)scan_market_data_wal_into_from(path, 0, 0, &all);
    // The scan runs on the undamaged file, and its result is ignored. The offset is the sum of the
    // header and payload sizes of the frames before the n-th. For n = 1 it is 0; for n = 2 it is
    // kHeaderBytes plus the payload of frame 1. An n past the last frame gives the end of the
    // scanned frames.
    std::uint64_t offset = 0;
    for (std::uint64_t i = 0; i + 1 < n && i < frames.size(); ++i) {
        offset += kHeaderBytes + frames[i].payload.size();
    }
    return offset;
}

void flip_bit(const std::string& path, std::uint64_t offset) {
    std::vector<std::uint8_t> bytes = qx_test::read_bytes(path);
    ASSERT_LT(offset, bytes.size());
    // XOR with 0x10 flips one bit in place. The file length and frame boundaries stay the same, so
    // only the checksum can notice the change.
    bytes[offset] ^= 0x10;
    qx_test::write_bytes(path, bytes);
}

TEST(Damage, FirstDamageAndCleanPrefix) {
    namespace stdfs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const std::string& root)> damage;
        DamageKind kind;
        std::uint64_t segment;
        std::uint64_t frame;
        std::vector<std::uint64_t> prefix;  // source sequences of the trades read back
        std::uint64_t skipped_frames;
        const char* text;
    };
    const Case cases[] = {
        {"a flipped payload bit in segment 2, frame 2",
         [](const std::string& root) {
             // Frame 2 of segment 2 holds trade 5, and the flip lands 20 bytes into its payload.
             // The clean prefix ends after trade 4, which is frame 1 of that segment. Six frames
             // are skipped: frames 2 to 4 of segment 2 (the damaged one included) and the three
             // frames of segment 3. The missing-segment case below likewise skips segment 3's
             // three frames and expects frame 0, because the damage is the segment itself.
             const std::string p = segment_path(root, 2);
             flip_bit(p, frame_offset(p, 2) + kHeaderBytes + 20);
         },
         DamageKind::ChecksumMismatch,
         2,
         2,
         {1, 2, 3, 4},
         6,
         "segment 2 (segment-00000000000000000002.qxmw), frame 2 at byte "},
        {"the middle segment missing",
         [](const std::string& root) { stdfs::remove(segment_path(root, 2)); },
         DamageKind::MissingSegment,
         3,
         0,
         {1, 2, 3},
         3,
         "segment 3 (segment-00000000000000000003.qxmw): missing segment (expected segment 2)"},
        {"a torn last frame",
         [](const std::string& root) {
             // Cutting 10 bytes tears trade 9, the last frame of the unsealed segment 3. The torn
             // frame is incomplete and is not counted, so zero frames are skipped.
             const std::string p = segment_path(root, 3);
             stdfs::resize_file(p, stdfs::file_size(p) - 10);
         },
         DamageKind::TornFrame,
         3,
         3,
         {1, 2, 3, 4, 5, 6, 7, 8},
         0,
         "frame 3 at byte "},
        {"segments 1 and 2 swapped",
         [](const std::string& root) {
             // The temporary name sits in the root, and the inspection must not take it for a
             // segment. After the swap, file 1 starts with trade 4. Segment 1's seal took WAL
             // sequence 4, so that frame carries 5, and nothing before it is clean: all 11 frames
             // are skipped.
             stdfs::rename(segment_path(root, 1), root + "/tmp");
             stdfs::rename(segment_path(root, 2), segment_path(root, 1));
             stdfs::rename(root + "/tmp", segment_path(root, 2));
         },
         DamageKind::SequenceGap,
         1,
         1,
         {},
         11,
         "frame 1 at byte 0: sequence gap (expected 1, found 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory and a freshly written log, so damage from one case
        // never reaches the next.
        qx_test::ScratchDir dir;
        write_log(dir.path());
        c.damage(dir.path());

        Result<MarketDataWalRootReport> report = inspect_segment_root(dir.path());
        ASSERT_TRUE(report) << report.error().message;
        EXPECT_FALSE(report->clean);
        ASSERT_TRUE(report->first_damage);
        const Damage& d = *report->first_damage;
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.segment, c.segment);
        EXPECT_EQ(d.frame, c.frame);
        EXPECT_EQ(d.path, segment_path(dir.path(), c.segment));
        // Only a substring is matched, because the byte offsets in the text depend on the encoded
        // frame sizes.
        EXPECT_NE(describe_damage(d).find(c.text), std::string::npos) << describe_damage(d);
        EXPECT_NE(describe_damage(d).find(damage_kind_text(c.kind)), std::string::npos);

        std::vector<std::uint64_t> read;
        Result<ReadSummary> prefix = read_inspected(
            *report,
            [&](std::uint64_t, NormalizedMarketDataRecord&& r) { read.push_back(r.sequence); },
            ReadScope::CleanPrefix);
        ASSERT_TRUE(prefix) << prefix.error().message;
        EXPECT_EQ(read, c.prefix);
        EXPECT_EQ(prefix->skipped_frames, c.skipped_frames);

        // The whole-log read still hands over every complete frame as it stands.
        std::uint64_t all = 0;
        // Whole-log reading goes on past the damage, so it returns at least the clean prefix. The
        // exact count depends on how each kind of damage reads.
        ASSERT_TRUE(read_inspected(
            *report, [&](std::uint64_t, NormalizedMarketDataRecord&&) { ++all; },
            ReadScope::WholeLog));
        EXPECT_GE(all, read.size());
    }
}

TEST(Damage, CleanLogHasNoDamageAndReadsWhole) {
    qx_test::ScratchDir dir;
    write_log(dir.path());
    Result<MarketDataWalRootReport> report = inspect_segment_root(dir.path());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->clean);
    EXPECT_FALSE(report->first_damage);
    std::uint64_t n = 0;
    Result<ReadSummary> s = read_inspected(
        *report, [&](std::uint64_t, NormalizedMarketDataRecord&&) { ++n; }, ReadScope::CleanPrefix);
    ASSERT_TRUE(s);
    // Eleven frames are written, but only the nine trades reach the callback; the two seals are
    // not handed over.
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(s->skipped_frames, 0u);
}

}  // namespace
}  // namespace qx::persist::wal
