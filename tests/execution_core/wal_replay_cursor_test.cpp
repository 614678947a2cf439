// Reading records one after another: the end, sequence verification, and a cursor that stays
// put on every error.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "execution_core/wal_replay_cursor.h"
#include "execution_core/wal_test_records.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::records_with_sequences;

// Sequences of each record returned until the end or the first error, then the error text.
std::string walk(const Bytes& bytes, bool verify) {
    WalReplayCursor cursor(qx_test::view(bytes), verify);
    std::string out;
    for (;;) {
        auto next = cursor.next_record();
        if (!next) {
            return out + next.error().message();
        }
        if (!next->has_value()) {
            return out + "end";
        }
        out += std::to_string((*next)->header.sequence) + " ";
    }
}

TEST(WalReplayCursor, SequenceVerification) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        Bytes bytes;
        bool verify;
        std::string walk;
    };
    const Case cases[] = {
        {{}, true, "end"},
        {records_with_sequences({5, 6, 7}), true, "5 6 7 end"},
        {records_with_sequences({5, 7}), true, "5 WAL sequence gap: expected 6, actual 7"},
        {records_with_sequences({5, 5}), true, "5 WAL sequence regressed from 5 to 5"},
        {records_with_sequences({5, 4}), true, "5 WAL sequence regressed from 5 to 4"},
        {records_with_sequences({kMax, kMax}), true,
         "18446744073709551615 WAL sequence regressed from 18446744073709551615 to "
         "18446744073709551615"},
        {records_with_sequences({kMax - 1, kMax}), true,
         "18446744073709551614 18446744073709551615 end"},
        {records_with_sequences({0, 1}), true, "0 1 end"},
        {records_with_sequences({5, 7, 2, 2}), false, "5 7 2 2 end"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk(c.bytes, c.verify), c.walk);
    }
}

TEST(WalReplayCursor, ErrorsLeaveTheCursorInPlace) {
    Bytes bytes = records_with_sequences({1, 3});
    WalReplayCursor cursor(qx_test::view(bytes), true);
    ASSERT_TRUE(cursor.next_record());
    const std::size_t after_first = cursor.position();
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto r = cursor.next_record();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "WAL sequence gap: expected 2, actual 3");
        EXPECT_EQ(cursor.position(), after_first);
        EXPECT_EQ(cursor.last_sequence(), std::optional<WalSequence>(1));
    }

    bytes.resize(bytes.size() - 1);  // the second record is now torn
    WalReplayCursor torn(qx_test::view(bytes), true);
    ASSERT_TRUE(torn.next_record());
    auto r = torn.next_record();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExecutionWalError::Kind::TruncatedFrame);
    EXPECT_EQ(torn.position(), after_first);
}

// The same walk decoding each record by itself, without the cursor's hashing ahead.
std::string walk_one_by_one(const Bytes& bytes) {
    std::string out;
    std::span<const std::uint8_t> rest = qx_test::view(bytes);
    while (!rest.empty()) {
        auto decoded = WalRecordView::decode(rest);
        if (!decoded) {
            return out + decoded.error().message();
        }
        out += std::to_string(decoded->header.sequence) + " ";
        rest = rest.subspan(decoded->record_len);
    }
    return out + "end";
}

TEST(WalReplayCursor, HashingAheadFindsEveryDamageExactlyAsOneByOneDecoding) {
    // Eleven records of different payload lengths, so batches of four mix lengths and the
    // tail is decoded alone.
    Bytes clean;
    std::uint64_t prev = 0;
    const std::string payloads[] = {"",
                                    "a",
                                    std::string(486, 'e'),
                                    std::string(238, 's'),
                                    "xy",
                                    std::string(300, 'p'),
                                    std::string(486, 'f'),
                                    "z",
                                    "",
                                    std::string(90, 'q'),
                                    "end"};
    WalSequence seq = 1;
    for (const std::string& p : payloads) {
        prev = qx_test::append_record(
            clean, {.kind = 4, .sequence = seq++, .payload = p, .prev_header_checksum = prev});
    }
    ASSERT_EQ(walk(clean, true), "1 2 3 4 5 6 7 8 9 10 11 end");
    // Every single flipped bit of every byte position gives the same result both ways.
    for (std::size_t at = 0; at < clean.size(); ++at) {
        Bytes damaged = clean;
        damaged[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
        ASSERT_EQ(walk(damaged, false), walk_one_by_one(damaged)) << "byte " << at;
    }
    // Truncated anywhere, likewise.
    for (std::size_t len = 0; len < clean.size(); len += 7) {
        const Bytes torn(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(len));
        ASSERT_EQ(walk(torn, false), walk_one_by_one(torn)) << "length " << len;
    }
}

}  // namespace
}  // namespace qx::exec
