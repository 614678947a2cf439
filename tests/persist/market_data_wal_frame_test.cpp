// The QXMW frame: header layout, the checksum rule, and the payload-size limit.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <vector>

#include "persist/wal_frame.h"
#include "support/fnv.h"
#include "support/little_endian.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

FrameHeader header(std::uint64_t seq, std::uint32_t prev) {
    // Each field gets a distinct value so the layout test can find every one at its own offset.
    FrameHeader h;
    h.kind = kBookUpdateKind;
    h.wal_sequence = seq;
    h.source_sequence_1 = 11;
    h.source_sequence_2 = 12;
    h.ts_exchange_ns = 13;
    h.ts_recv_ns = 14;
    h.previous_checksum = prev;
    return h;
}

TEST(MarketDataWalFrame, LayoutAndChecksumRule) {
    const std::vector<std::uint8_t> payload = qx_test::bytes_of("hello");
    // The leading bytes would show up as a frame size of 72 if encoding appended instead of
    // replacing.
    std::vector<std::uint8_t> frame = {7, 7, 7};
    ASSERT_TRUE(encode_market_data_wal_frame_into(frame, payload, header(9, 0xABCD)));
    // The header is 64 bytes (a seal with an empty payload is exactly that) plus the 5 payload
    // bytes.
    ASSERT_EQ(frame.size(), 69u) << "contents are replaced, not appended to";
    const std::uint8_t* p = frame.data();
    EXPECT_EQ(std::string(p, p + 4), "QXMW");
    EXPECT_EQ(le::get<std::uint16_t>(p + 4), 1u);
    EXPECT_EQ(le::get<std::uint16_t>(p + 6), 1u);
    EXPECT_EQ(le::get<std::uint64_t>(p + 8), 9u);
    EXPECT_EQ(le::get<std::uint64_t>(p + 16), 11u);
    EXPECT_EQ(le::get<std::uint64_t>(p + 24), 12u);
    EXPECT_EQ(le::get<std::uint64_t>(p + 32), 13u);
    EXPECT_EQ(le::get<std::uint64_t>(p + 40), 14u);
    EXPECT_EQ(le::get<std::uint32_t>(p + 48), 5u);
    EXPECT_EQ(le::get<std::uint32_t>(p + 56), 0xABCDu);
    // The reserved word at 60 is written as zero. Offset 52, the checksum, is checked below.
    EXPECT_EQ(le::get<std::uint32_t>(p + 60), 0u);
    EXPECT_EQ(std::string(p + 64, p + 69), "hello");

    // FNV-1a over the frame with the checksum bytes as zeros (they still take part).
    std::vector<std::uint8_t> zeroed = frame;
    // The checksum field is zeroed, not left out, before hashing. A hash over the frame without
    // those four bytes would differ.
    le::put<std::uint32_t>(zeroed.data() + 52, 0);
    EXPECT_EQ(le::get<std::uint32_t>(p + 52), fnv1a32(zeroed.data(), zeroed.size()));
    EXPECT_EQ(frame_checksum(frame), le::get<std::uint32_t>(p + 52));
    // These fixed outputs pin the hash functions, so a change to them fails here rather than as
    // checksum mismatches on read.
    EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu) << "FNV-1a 32 reference value";
    EXPECT_EQ(fnv1a64("a"), 0xAF63DC4C8601EC8Cull) << "FNV-1a 64 reference value";
}

TEST(MarketDataWalFrame, SealFrameChecksumFollowsSequenceAndChain) {
    FrameHeader seal;
    seal.kind = kSegmentSealKind;
    seal.wal_sequence = 1;
    std::vector<std::uint8_t> a, b, c;
    ASSERT_TRUE(encode_market_data_wal_frame_into(a, {}, seal));
    EXPECT_EQ(a.size(), 64u);
    seal.wal_sequence = 2;
    ASSERT_TRUE(encode_market_data_wal_frame_into(b, {}, seal));
    seal.previous_checksum = 1;
    ASSERT_TRUE(encode_market_data_wal_frame_into(c, {}, seal));
    const auto sum = [](const std::vector<std::uint8_t>& f) {
        return le::get<std::uint32_t>(f.data() + 52);
    };
    // Seals have no payload, so only the WAL sequence and the previous checksum make them differ.
    // A reordered or relinked seal must therefore change its checksum.
    EXPECT_NE(sum(a), sum(b));
    EXPECT_NE(sum(b), sum(c));
}

TEST(MarketDataWalFrame, AppendKeepsEarlierFramesAndRefusesHugePayloads) {
    std::vector<std::uint8_t> out;
    Result<std::uint32_t> first = append_encoded_frame(out, {}, header(1, 0));
    ASSERT_TRUE(first);
    Result<std::uint32_t> second = append_encoded_frame(out, {}, header(2, *first));
    ASSERT_TRUE(second);
    EXPECT_EQ(out.size(), 128u);
    // The second frame starts at 64, and its previous-checksum field carries the checksum returned
    // for the first frame.
    EXPECT_EQ(le::get<std::uint32_t>(out.data() + 64 + 56), *first);

    // A readable region one byte over the 32-bit length, reserved but never touched.
    const std::size_t huge = 0x100000000ull;
    void* region =
        ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t*>(region), huge);
    const std::vector<std::uint8_t> before = out;
    Status r = encode_market_data_wal_frame_into(out, payload, header(3, 0));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::invalid_input("market-data WAL payload is too large"));
    EXPECT_FALSE(append_encoded_frame(out, payload, header(3, 0)));
    // Both refused calls leave the output exactly as it was.
    EXPECT_EQ(out, before);
    ::munmap(region, huge);
}

// Frames completed together, their independent parts hashed ahead, must carry exactly the
// checksums and links of frames encoded one by one: for any number of frames and any mix of
// payload lengths, shorter and longer than the part hashed alongside each chain, and for a
// reserved field that is not zero (read as it stands).
TEST(MarketDataWalFrame, ChainedTogetherEqualsEncodedOneByOne) {
    const std::vector<std::vector<std::size_t>> cases = {
        {},
        {0},
        {43},
        {0, 0, 0},
        {25, 26, 27},
        {1, 300},
        {300, 1, 0},
        {43, 43, 43, 43, 43, 43},
        {7, 0, 90, 26, 2, 51, 0, 13},
    };
    for (const std::vector<std::size_t>& lengths : cases) {
        for (const bool odd_reserved : {false, true}) {
            std::vector<std::uint8_t> expected;
            std::vector<std::uint8_t> together;
            // The chain starts from 0x1234 here and in chain_frames. With no frames (the empty
            // case), that seed is returned unchanged.
            std::uint32_t previous = 0x1234u;
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                std::vector<std::uint8_t> payload(lengths[i]);
                for (std::size_t k = 0; k < payload.size(); ++k) {
                    payload[k] = static_cast<std::uint8_t>(i * 31 + k * 7);
                }
                FrameHeader h = header(100 + i, previous);
                std::vector<std::uint8_t> one;
                ASSERT_TRUE(encode_market_data_wal_frame_into(one, payload, h));
                // Odd-index frames get a nonzero reserved word, and their checksum is recomputed
                // so the expected frames stay self-consistent.
                if (odd_reserved && i % 2 == 1) {
                    le::put<std::uint32_t>(one.data() + 60, 0xA5A5u + i);
                    le::put<std::uint32_t>(one.data() + 52, frame_checksum(one));
                }
                previous = le::get<std::uint32_t>(one.data() + 52);
                expected.insert(expected.end(), one.begin(), one.end());
                // The same frame before its chain: links and checksum unknown.
                le::put<std::uint32_t>(one.data() + 52, 0xFFFFFFFFu);
                le::put<std::uint32_t>(one.data() + 56, 0xFFFFFFFFu);
                together.insert(together.end(), one.begin(), one.end());
            }
            // chain_frames returns the last frame's checksum, which is the value the one-by-one
            // loop left in previous.
            EXPECT_EQ(chain_frames(together.data(), together.size(), 0x1234u), previous);
            EXPECT_EQ(together, expected) << lengths.size() << " frames";
        }
    }
}

}  // namespace
}  // namespace qx::persist::wal
