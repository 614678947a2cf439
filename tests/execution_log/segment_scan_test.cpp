/*
 * Tests the segment scanner, which walks one segment's records in order and checks each against
 * the expected sequence and the previous header's checksum link. It returns a summary whose
 * next_sequence and next_link seed the scan of the following segment. Byte scans and file scans
 * are checked against the same outcomes, including records longer than the file scan's window, and
 * every failure is matched by its exact log message. chained_records updates the link it is given
 * and append_record returns the next one, so a caller threads one link value through several
 * segments.
 */
#include "execution_log/segment_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "execution_log/log_test_support.h"
#include "execution_log/recovery_fixtures.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::view;

// Renders a scan's outcome as "ok" or its log message so cases compare one string; the defaults of
// expected 1 and link 0 describe the first segment of a fresh chain.
std::string scan_error(const Bytes& bytes, WalSequence expected = 1, std::uint64_t link = 0) {
    auto s = scan_segment_bytes(view(bytes), expected, link);
    return s ? std::string("ok") : log_message(s.error());
}

TEST(SegmentScan, ChainChecksHaveTheirOwnMessages) {
    // The first argument is the actual sequence and the second the expected one: 4 against 5 is a
    // regression, 7 against 5 a gap.
    EXPECT_TRUE(validate_wal_sequence(5, 5));
    EXPECT_EQ(log_message(validate_wal_sequence(4, 5).error()),
              "WAL sequence regression: expected 5, actual 4");
    EXPECT_EQ(log_message(validate_wal_sequence(7, 5).error()),
              "WAL sequence gap: expected 5, actual 7");

    WalRecordHeader h;
    h.sequence = 9;
    h.prev_header_checksum = 0xabc;
    // The link check compares the header's prev_header_checksum with the expected link and names
    // the header's own sequence when they differ.
    EXPECT_TRUE(validate_wal_link(h, 0xabc));
    const auto broken = validate_wal_link(h, 0xabd);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(broken.error()), "WAL checksum link mismatch at sequence 9");
}

TEST(SegmentScan, SecondSegmentContinuesTheChainOfTheFirst) {
    std::uint64_t link = 0;
    // Writes records 1 to 3 and leaves link holding the chain value after record 3, which the
    // second call then continues from.
    const Bytes first = qx_test::chained_records(1, 3, link);
    const std::uint64_t link_after_first = link;
    const Bytes second = qx_test::chained_records(4, 2, link);

    auto s1 = scan_segment_bytes(view(first), 1, 0);
    ASSERT_TRUE(s1) << log_message(s1.error());
    EXPECT_EQ(s1->records, 3u);
    EXPECT_EQ(s1->bytes, first.size());
    EXPECT_EQ(s1->first_sequence, 1u);
    EXPECT_EQ(s1->last_sequence, 3u);
    EXPECT_EQ(s1->next_sequence, 4u);
    EXPECT_EQ(s1->next_link, link_after_first);

    // Feeding s1's next_sequence and next_link stitches the segments: sequence 4 and the link
    // after record 3.
    auto s2 = scan_segment_bytes(view(second), s1->next_sequence, s1->next_link);
    ASSERT_TRUE(s2) << log_message(s2.error());
    EXPECT_EQ(s2->records, 2u);
    EXPECT_EQ(s2->first_sequence, 4u);
    EXPECT_EQ(s2->last_sequence, 5u);
    EXPECT_EQ(s2->next_sequence, 6u);
    EXPECT_EQ(s2->next_link, link);

    // The same second segment scanned as if it were first breaks the chain at once.
    EXPECT_EQ(scan_error(second), "WAL sequence gap: expected 1, actual 4");
}

TEST(SegmentScan, FirstBadRecordFailsTheWholeScan) {
    std::uint64_t link = 0;
    const Bytes three = qx_test::chained_records(1, 3, link);
    const std::uint64_t after_three = link;
    Bytes torn = three;
    // Dropping the final byte leaves the last 83-byte frame with 82 bytes, hence the torn message
    // below.
    torn.resize(torn.size() - 1);
    std::uint64_t restart_link = 0;
    Bytes restarted = three;
    // A fresh chain from 1 with link 0 appended after record 3 has both a wrong sequence and a
    // wrong link; the expected message shows the sequence is judged first.
    const Bytes again = qx_test::chained_records(1, 1, restart_link);
    restarted.insert(restarted.end(), again.begin(), again.end());
    Bytes bad_link_later = three;
    // One more than the true link, so record 4 passes the sequence check and fails only on its
    // link.
    std::uint64_t wrong = after_three + 1;
    const Bytes fourth = qx_test::chained_records(4, 1, wrong);
    bad_link_later.insert(bad_link_later.end(), fourth.begin(), fourth.end());

    struct Case {
        const char* what;
        Bytes bytes;
        WalSequence expected;
        std::uint64_t link;
        std::string message;
    };
    // Each case scans from the expected sequence and link it gives and stops at its first bad
    // record, whose sequence or size the message names.
    const Case cases[] = {
        {"restart at 1 after 3", restarted, 1, 0, "WAL sequence regression: expected 4, actual 1"},
        {"segment 2 restarting", three, 11, 0, "WAL sequence regression: expected 11, actual 1"},
        {"first record links to 5",
         qx_test::record({.kind = 8, .sequence = 1, .payload = "", .prev_header_checksum = 5}), 1,
         0, "WAL checksum link mismatch at sequence 1"},
        {"first record is 2", qx_test::record({.kind = 8, .sequence = 2, .payload = ""}), 1, 0,
         "WAL sequence gap: expected 1, actual 2"},
        {"segment 2 with the wrong link", three, 1, 77, "WAL checksum link mismatch at sequence 1"},
        {"a later record with the wrong link", bad_link_later, 1, 0,
         "WAL checksum link mismatch at sequence 4"},
        {"torn last record", torn, 1, 0, "truncated WAL frame: required 83, actual 82"},
        {"bytes that are no record", Bytes(80, 0), 1, 0, "invalid WAL magic 0x0"},
        {"command of 3 bytes",
         qx_test::record(
             {.kind = 1, .sequence = 1, .payload = std::string_view("\x02\x00\x01", 3)}),
         1, 0, "truncated WAL payload"},
        {"event of 1 byte", qx_test::record({.kind = 5, .sequence = 1, .payload = "x"}), 1, 0,
         "truncated WAL payload"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan_error(c.bytes, c.expected, c.link), c.message) << c.what;
    }
}

TEST(SegmentScan, UndecodedKindsTakeAnyPayloadAndEmptyBytesChangeNothing) {
    // These kinds are not decoded, so any payload bytes are accepted as they are.
    for (const std::uint16_t kind : {7, 8, 9}) {
        Bytes bytes;
        qx_test::append_record(
            bytes, {.kind = kind, .sequence = 1, .payload = std::string_view("\x00\xff\x13", 3)});
        EXPECT_EQ(scan_error(bytes), "ok") << kind;
    }

    // No bytes means no records: the given sequence and link come back untouched, and every other
    // field equals a default-constructed SegmentScan.
    auto empty = scan_segment_bytes({}, 42, 0x1234);
    ASSERT_TRUE(empty);
    SegmentScan unchanged;
    unchanged.next_sequence = 42;
    unchanged.next_link = 0x1234;
    EXPECT_EQ(*empty, unchanged);
}

TEST(SegmentScan, NextSequenceSaturatesAfterTheLargest) {
    // A record numbered with the largest value cannot advance next_sequence, which stays at the
    // maximum instead of wrapping to 0.
    constexpr WalSequence kMax = std::numeric_limits<WalSequence>::max();
    const Bytes last =
        qx_test::record({.kind = 9, .sequence = kMax, .payload = "", .prev_header_checksum = 3});
    auto s = scan_segment_bytes(view(last), kMax, 3);
    ASSERT_TRUE(s) << log_message(s.error());
    EXPECT_EQ(s->next_sequence, kMax);
    EXPECT_EQ(s->last_sequence, kMax);
}

TEST(SegmentScan, FileScanReadsTheFileAndRefusesWhatIsNoRegularFile) {
    qx_test::ScratchDir dir;
    std::uint64_t link = 0;
    const Bytes bytes = qx_test::chained_records(1, 2, link);
    qx_test::write_file_bytes(dir / "seg", bytes);
    // The file scan must report the same record count, byte count and link as the chain that was
    // written.
    auto s = scan_segment_file(dir / "seg", 1, 0);
    ASSERT_TRUE(s) << log_message(s.error());
    EXPECT_EQ(s->records, 2u);
    EXPECT_EQ(s->bytes, bytes.size());
    EXPECT_EQ(s->next_link, link);

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    struct Case {
        std::string path;
        std::string message;
    };
    // A missing path and a directory fail with their errno text, while the FIFO is refused by its
    // file type; all three are JournalErrors.
    const Case cases[] = {
        {dir / "missing", fs::errno_text(ENOENT)},
        {dir / "sub", fs::errno_text(EISDIR)},
        {dir / "fifo", "segment file is not a regular file"},  // never opened, so never blocks
    };
    for (const Case& c : cases) {
        auto failed = scan_segment_file(c.path, 1, 0);
        ASSERT_FALSE(failed) << c.path;
        EXPECT_EQ(failed.error().kind, ExecutionError::Kind::JournalError);
        EXPECT_EQ(log_message(failed.error()), c.message) << c.path;
    }
}

// A record longer than the file scan's window (the header allows payloads of 4 GiB) is checked
// by streaming its payload: the scan still comes to the verdict the scan of the same bytes in
// memory comes to, the payload decoders' included.
TEST(SegmentScan, FileScanJudgesRecordsLongerThanItsWindowLikeTheByteScan) {
    // 3 MiB, more than the window, so each long payload has to be checked across several reads.
    constexpr std::size_t kLong = 3u << 20;
    // Pads the given head with 'x' up to kLong bytes, keeping the head at the front.
    auto long_payload = [](std::string head) {
        head.resize(kLong, 'x');
        return head;
    };
    Bytes submit;
    encode_submit_payload(qx_test::submit_request("long"), submit);
    // A complete submit payload followed by padding, so decoding succeeds but leaves bytes over.
    const std::string junk_after_submit = long_payload(std::string(submit.begin(), submit.end()));
    const std::string note = long_payload("note");
    const std::string old_event = long_payload(std::string("\x02\x00\x01\x02", 4));

    // Builds one chain from sequence 1 and link 0, each append_record returning the link the next
    // record must carry.
    auto log = [](std::initializer_list<std::pair<std::uint16_t, std::string_view>> records) {
        Bytes out;
        std::uint64_t link = 0;
        WalSequence sequence = 1;
        for (const auto& [kind, payload] : records) {
            link = qx_test::append_record(out, {.kind = kind,
                                                .sequence = sequence++,
                                                .payload = payload,
                                                .prev_header_checksum = link});
        }
        return out;
    };
    Bytes flipped = log({{7, note}});
    // Ten bytes from the end lies inside the 3 MiB note payload, so the flipped bit breaks only
    // the payload checksum.
    flipped[flipped.size() - 10] ^= 1;
    Bytes cut = log({{8, "a"}, {7, note}});
    // Removing the last byte tears the long note, whose frame needs 80 header bytes plus kLong.
    cut.resize(cut.size() - 1);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string verdict;
    };
    const Case cases[] = {
        {"long note between short ones", log({{8, "a"}, {7, note}, {9, "b"}}), "ok"},
        {"submit followed by junk", log({{7, note}, {1, junk_after_submit}}),
         "trailing WAL payload bytes"},
        {"event of another version", log({{4, old_event}}), "unsupported WAL payload version 2"},
        {"payload byte flipped", flipped, "Payload checksum mismatch"},
        {"torn long record", cut, "truncated WAL frame: required " + std::to_string(80 + kLong)},
    };
    qx_test::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "seg";
        qx_test::write_file_bytes(path, c.bytes);
        // Both scans start a fresh chain at sequence 1 and link 0 over the same bytes.
        const auto in_memory = scan_segment_bytes(view(c.bytes), 1, 0);
        const auto from_file = scan_segment_file(path, 1, 0);
        const std::string verdict = in_memory ? "ok" : log_message(in_memory.error());
        // Only the start of the verdict is fixed, since the torn message goes on to give the byte
        // count actually present.
        EXPECT_EQ(verdict.substr(0, c.verdict.size()), c.verdict) << verdict;
        // The file scan must agree on success or failure, and then on the whole summary or on the
        // exact message.
        ASSERT_EQ(bool(from_file), bool(in_memory));
        if (in_memory) {
            EXPECT_EQ(*from_file, *in_memory);
            EXPECT_EQ(from_file->bytes, c.bytes.size());
        } else {
            EXPECT_EQ(log_message(from_file.error()), verdict);
        }
    }
}

}  // namespace
}  // namespace qx::exec
