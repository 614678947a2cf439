// Scanning a log file: what each kind of damage does to the summary, and collecting frames
// through a filter.
#include <gtest/gtest.h>

#include <vector>

#include "persist/wal_scan.h"
#include "support/little_endian.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using qx_test::chained_frames;
using qx_test::ScratchDir;
using qx_test::write_bytes;

// Offsets written as n * kFrame + k address byte k of the frame at zero-based index n, so +52 is a
// frame's stored checksum and +48 its payload length.
constexpr std::size_t kFrame = 64 + 9;  // every chained_frames payload below 10 frames is 9 bytes

// Starts the scan expecting sequence `seq` and chain value `prev`; on an error it records a
// non-fatal failure and returns an empty summary, so callers can always read fields.
MarketDataWalScanSummary scan(const std::string& path, std::uint64_t seq = 1,
                              std::uint32_t prev = 0, MarketDataWalFilter* filter = nullptr) {
    Result<MarketDataWalScanSummary> s = scan_market_data_wal_into_from(path, seq, prev, filter);
    EXPECT_TRUE(s) << (s ? "" : s.error().message);
    return s ? *s : MarketDataWalScanSummary{};
}

// Reads the little-endian 32-bit checksum stored at offset 52 of frame index `frame`.
std::uint32_t stored_checksum(const std::vector<std::uint8_t>& file, std::size_t frame) {
    return le::get<std::uint32_t>(file.data() + frame * kFrame + 52);
}

TEST(MarketDataWalScan, CleanChainAndMissingFile) {
    ScratchDir dir;
    const std::vector<std::uint8_t> file = chained_frames(3);
    write_bytes(dir / "log", file);
    const MarketDataWalScanSummary s = scan(dir / "log");
    EXPECT_TRUE(s.clean);
    EXPECT_FALSE(s.truncated_tail);
    EXPECT_EQ(s.frames, 3u);
    EXPECT_EQ(s.bytes, 3 * kFrame);
    EXPECT_EQ(s.last_sequence, 3u);
    EXPECT_EQ(s.last_kind, kTradeKind);
    // last_checksum is the stored checksum of the final frame, the value the next file's chain
    // continues from.
    EXPECT_EQ(s.last_checksum, stored_checksum(file, 2));
    EXPECT_EQ(s.integrity_failures + s.sequence_gaps, 0u);

    // With no file, the summary is clean, has no sequence and kind 0, and carries the passed-in
    // chain value through unchanged.
    const MarketDataWalScanSummary missing = scan(dir / "nothing", 1, 77);
    EXPECT_TRUE(missing.clean);
    EXPECT_EQ(missing.frames, 0u);
    EXPECT_FALSE(missing.last_sequence);
    EXPECT_EQ(missing.last_checksum, 77u) << "the chain value passed in";
    EXPECT_EQ(missing.last_kind, 0u);
}

TEST(MarketDataWalScan, DamageIsCountedNotRaised) {
    ScratchDir dir;
    const std::vector<std::uint8_t> good = chained_frames(3);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t frames, integrity, gaps;
        bool truncated;
    };
    std::vector<Case> cases;
    // A full header's worth of zeros has no valid magic, so the scan stops with one integrity
    // failure, yet it is not reported as a torn tail.
    cases.push_back({"64 zero bytes", std::vector<std::uint8_t>(64, 0), 0, 1, 0, false});
    {
        std::vector<std::uint8_t> b = good;
        // Keeps only 30 of the third frame's 64 header bytes: two whole frames, then a torn tail.
        b.resize(2 * kFrame + 30);
        cases.push_back({"torn header", b, 2, 0, 0, true});
    }
    {
        std::vector<std::uint8_t> b = good;
        // The third frame loses only the last byte of its 9-byte payload, which is still a torn
        // tail, not an integrity failure.
        b.resize(3 * kFrame - 1);
        cases.push_back({"torn payload", b, 2, 0, 0, true});
    }
    {
        // Stated length near 4 GiB in a tiny file: detected as a torn tail, nothing allocated.
        std::vector<std::uint8_t> b = good;
        // Offset 48 of the third header holds the payload length.
        le::put<std::uint32_t>(b.data() + 2 * kFrame + 48, 0xFFFFFFF0u);
        cases.push_back({"length past end", b, 2, 0, 0, true});
    }
    {
        // Overwriting a stored checksum: the frame's own check and the next frame's chain link
        // fail; the frame after that is fine again.
        std::vector<std::uint8_t> b = chained_frames(4);
        // Frame 2's checksum is replaced; all four frames are still counted and their bytes
        // included, since damaged frames count toward frames and bytes.
        le::put<std::uint32_t>(b.data() + kFrame + 52, 0x12345678u);
        cases.push_back({"checksum overwritten", b, 4, 2, 0, false});
    }
    {
        std::vector<std::uint8_t> b = good;
        b[kFrame + 61] ^= 1;  // reserved bytes are covered by the checksum
        cases.push_back({"reserved byte flipped", b, 3, 1, 0, false});
    }
    {
        std::vector<std::uint8_t> b = good;
        b[2 * kFrame + 70] ^= 1;
        cases.push_back({"payload flipped", b, 3, 1, 0, false});
    }
    {
        std::vector<std::uint8_t> b = good;
        // Offset 1 lies inside frame 2's magic; only frame 1 is counted before the scan stops.
        b[kFrame + 1] = 'Y';  // bad magic stops the scan
        cases.push_back({"bad magic", b, 1, 1, 0, false});
    }
    {
        std::vector<std::uint8_t> b = good;
        le::put<std::uint16_t>(b.data() + kFrame + 4, 2);
        cases.push_back({"bad version", b, 1, 1, 0, false});
    }
    // Frames numbered 5 and 6 where the scan expects 1 give one gap, not one per frame.
    cases.push_back({"starts at 5", chained_frames(2, 5), 2, 0, 1, false});

    for (const Case& c : cases) {
        write_bytes(dir / "log", c.bytes);
        const MarketDataWalScanSummary s = scan(dir / "log");
        // Every case leaves clean false, and bytes always equal frames times kFrame, including
        // frames that failed their check.
        EXPECT_FALSE(s.clean) << c.name;
        EXPECT_EQ(s.frames, c.frames) << c.name;
        EXPECT_EQ(s.bytes, c.frames * kFrame) << c.name;
        EXPECT_EQ(s.integrity_failures, c.integrity) << c.name;
        EXPECT_EQ(s.sequence_gaps, c.gaps) << c.name;
        EXPECT_EQ(s.truncated_tail, c.truncated) << c.name;
    }
}

TEST(MarketDataWalScan, ReservedBytesWithMatchingChecksumScanClean) {
    ScratchDir dir;
    std::vector<std::uint8_t> b = chained_frames(1);
    b[62] = 0x5A;
    // Recomputing the checksum after setting a reserved byte shows that nonzero reserved bytes are
    // allowed as long as the checksum covers them.
    le::put<std::uint32_t>(b.data() + 52, frame_checksum(b));
    write_bytes(dir / "log", b);
    EXPECT_TRUE(scan(dir / "log").clean);
}

// Unlike damage, a kind outside the accepted values turns the whole scan into an error; 0 and 13
// are both refused.
TEST(MarketDataWalScan, KindOutsideRangeFailsTheScan) {
    ScratchDir dir;
    for (const std::uint16_t kind : {0, 13}) {
        std::vector<std::uint8_t> b = chained_frames(2);
        le::put<std::uint16_t>(b.data() + kFrame + 6, kind);
        write_bytes(dir / "log", b);
        Result<MarketDataWalScanSummary> s =
            scan_market_data_wal_into_from(dir / "log", 1, 0, nullptr);
        ASSERT_FALSE(s) << kind;
        EXPECT_EQ(s.error(), Error::invalid_data("invalid market-data WAL record kind"));
    }
}

TEST(MarketDataWalScan, FilterCollectsMatchingFramesEvenWhenDamaged) {
    ScratchDir dir;
    std::vector<std::uint8_t> b = chained_frames(6);
    // Offset 66 is byte 2 of frame 4's payload, so only the checksum fails and the header fields
    // stay readable.
    b[3 * kFrame + 66] ^= 1;  // frame with sequence 4 fails its checksum
    write_bytes(dir / "log", b);

    std::vector<MarketDataWalRecord> got;
    MarketDataWalFilter f;
    // The sequence range is inclusive at both ends: 2 through 5 are candidates, and the
    // receive-time floor then drops 2.
    f.wal_sequence = {2, 5};
    f.ts_recv_ns.min = 2002;  // excludes sequence 2 (ts_recv 2001)
    f.records = &got;
    const MarketDataWalScanSummary s = scan(dir / "log", 1, 0, &f);
    EXPECT_EQ(s.integrity_failures, 1u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].wal_sequence, 3u);
    EXPECT_EQ(got[1].wal_sequence, 4u);
    EXPECT_EQ(got[2].wal_sequence, 5u);
    // chained_frames derives fields from the zero-based index i, sequence i + 1: source sequences
    // 100 + i and 200 + i, exchange time 1000 + i, receive time 2000 + i and payload "payload-i";
    // sequence 3 has i = 2.
    EXPECT_EQ(got[0].source_sequence_1, 102u);
    EXPECT_EQ(got[0].source_sequence_2, 202u);
    EXPECT_EQ(got[0].ts_exchange_ns, 1002u);
    EXPECT_EQ(got[0].kind, kTradeKind);
    EXPECT_EQ(std::string(got[0].payload.begin(), got[0].payload.end()), "payload-2");

    got.clear();
    MarketDataWalFilter by_kind;
    // No seal frames exist in this file, so a seal-kind filter collects nothing.
    by_kind.kind = kSegmentSealKind;
    by_kind.records = &got;
    scan(dir / "log", 1, 0, &by_kind);
    EXPECT_TRUE(got.empty());
    by_kind.kind = kTradeKind;
    // An upper bound of 201 with no lower bound matches source_sequence_2 values 200 and 201,
    // which are sequences 1 and 2; `got` was empty before this scan, so the count is exactly 2.
    by_kind.source_sequence_2 = {std::nullopt, 201};
    scan(dir / "log", 1, 0, &by_kind);
    EXPECT_EQ(got.size(), 2u);
}

}  // namespace
}  // namespace qx::persist::wal
