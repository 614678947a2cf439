#include "execution_log/segmented_wal_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../execution/execution_test_support.h"
#include "execution_log/log_test_support.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;

SegmentedWalIntegrityReport inspect_ok(const std::string& root) {
    auto r = inspect_segmented_wal_root(root);
    EXPECT_TRUE(r) << log_message(r.error());
    return r ? *r : SegmentedWalIntegrityReport{};
}

// Where the first damage is, and how its message starts.
struct DamageAt {
    WalSegmentId segment;
    WalSequence sequence;
    std::uint64_t offset;
    std::string message;
};

// The report with its first damage checked against `want` and then left out, so the counts
// can be compared whole.
SegmentedWalIntegrityReport damaged_report(const std::string& root, const DamageAt& want) {
    SegmentedWalIntegrityReport r = inspect_ok(root);
    EXPECT_TRUE(r.first_damage);
    if (r.first_damage) {
        const LogDamage& d = *r.first_damage;
        EXPECT_EQ(d.segment, want.segment);
        EXPECT_EQ(d.sequence, want.sequence);
        EXPECT_EQ(d.offset, want.offset);
        EXPECT_EQ(d.message.rfind(want.message, 0), 0u) << d.message;
        EXPECT_EQ(d.sound_part.bytes, want.offset);
        EXPECT_EQ(d.sound_part.next_sequence, want.sequence);
    }
    r.first_damage.reset();
    return r;
}

SegmentedWalIntegrityReport report_of(std::uint64_t segments, std::uint64_t records,
                                      std::uint64_t bytes, std::optional<WalSequence> first,
                                      std::optional<WalSequence> last,
                                      std::uint64_t checksum_failures = 0,
                                      std::uint64_t sequence_failures = 0) {
    SegmentedWalIntegrityReport r;
    r.segments = segments;
    r.records = records;
    r.bytes = bytes;
    r.first_sequence = first;
    r.last_sequence = last;
    r.checksum_failures = checksum_failures;
    r.sequence_failures = sequence_failures;
    r.clean = checksum_failures == 0 && sequence_failures == 0;
    return r;
}

TEST(SegmentedWalInspection, MissingRootIsAnErrorAndAnEmptyRootIsClean) {
    qx_test::ScratchDir dir;
    const std::string missing = dir / "no-such-root";
    auto r = inspect_segmented_wal_root(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(r.error()), "segmented WAL root does not exist: " + missing);

    qx_test::write_file_bytes(dir / "writer.lock", {});
    EXPECT_EQ(inspect_ok(dir.path()), report_of(0, 0, 0, std::nullopt, std::nullopt));

    // A root that is a file exists but cannot be listed: the listing error comes back as is.
    qx_test::write_file_bytes(dir / "file-root", {});
    auto listing = inspect_segmented_wal_root(dir / "file-root");
    ASSERT_FALSE(listing);
    EXPECT_EQ(log_message(listing.error()), fs::errno_text(ENOTDIR));
}

TEST(SegmentedWalInspection, SoundSegmentsAreSummedAcrossEmptyOnes) {
    qx_test::ScratchDir dir;
    std::uint64_t link = 0;
    const Bytes s1 = qx_test::chained_records(1, 3, link);
    const Bytes s3 = qx_test::chained_records(4, 2, link, "longer payload");
    qx_test::write_segment(dir.path(), 1, s1);
    qx_test::write_segment(dir.path(), 2, {});  // empty: adds nothing, breaks nothing
    qx_test::write_segment(dir.path(), 3, s3);
    EXPECT_EQ(inspect_ok(dir.path()), report_of(3, 5, s1.size() + s3.size(), 1, 5));

    // An empty first segment leaves the first sequence to the next one.
    qx_test::ScratchDir dir2;
    qx_test::write_segment(dir2.path(), 1, {});
    qx_test::write_segment(dir2.path(), 2, s1);
    EXPECT_EQ(inspect_ok(dir2.path()), report_of(2, 3, s1.size(), 1, 3));
}

TEST(SegmentedWalInspection, FirstDamagedSegmentStopsTheReportWithItsKind) {
    std::uint64_t link = 0;
    const Bytes s1 = qx_test::chained_records(1, 3, link);
    const std::uint64_t link_after_s1 = link;
    std::uint64_t link2 = link_after_s1;
    const Bytes s2 = qx_test::chained_records(4, 2, link2);
    Bytes s2_torn = s2;
    s2_torn.pop_back();
    std::uint64_t restart = 0;
    const Bytes s2_restarting = qx_test::chained_records(1, 2, restart);
    std::uint64_t wrong = link_after_s1 ^ 1;
    const Bytes s2_bad_link = qx_test::chained_records(4, 2, wrong);
    std::uint64_t skip = link_after_s1;
    const Bytes s2_gap = qx_test::chained_records(6, 1, skip);
    Bytes s2_bad_payload = s2;
    s2_bad_payload[kWalHeaderLen] ^= 0xff;  // first payload byte

    // A submit whose client order id holds invalid UTF-8: the decoder's text mentions a "utf-8
    // sequence", yet this is damage to the record's bytes, not to the chain.
    qx_test::LogRecord submit = qx_test::command_record(qx_test::limit_order("ord-1"));
    submit.payload[5] = 0xff;  // first text byte of the client order id
    Bytes s2_bad_text;
    qx_test::append_record(s2_bad_text, {.kind = 1,
                                         .sequence = 4,
                                         .payload = std::string_view(
                                             reinterpret_cast<const char*>(submit.payload.data()),
                                             submit.payload.size()),
                                         .prev_header_checksum = link_after_s1});

    // Where segment 2's first bad record is: its second one when torn, else its first.
    const std::uint64_t first_of_s2 = s2.size() / 2;
    struct Case {
        const char* what;
        Bytes second;
        std::uint64_t checksum_failures;
        std::uint64_t sequence_failures;
        DamageAt damage;
    };
    const Case cases[] = {
        {"torn last record",
         s2_torn,
         1,
         0,
         {2, 5, first_of_s2,
          "truncated WAL frame: required " + std::to_string(first_of_s2) + ", actual " +
              std::to_string(first_of_s2 - 1)}},
        {"restarting at sequence 1",
         s2_restarting,
         0,
         1,
         {2, 4, 0, "WAL sequence regression: expected 4, actual 1"}},
        {"broken link", s2_bad_link, 0, 1, {2, 4, 0, "WAL checksum link mismatch at sequence 4"}},
        {"sequence gap", s2_gap, 0, 1, {2, 4, 0, "WAL sequence gap: expected 4, actual 6"}},
        {"damaged payload", s2_bad_payload, 1, 0, {2, 4, 0, "Payload checksum mismatch"}},
        {"payload text not UTF-8", s2_bad_text, 1, 0, {2, 4, 0, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx_test::ScratchDir dir;
        qx_test::write_segment(dir.path(), 1, s1);
        qx_test::write_segment(dir.path(), 2, c.second);
        std::uint64_t after_s2 = link2;  // a sound third segment is never reached
        qx_test::write_segment(dir.path(), 3, qx_test::chained_records(6, 1, after_s2));
        EXPECT_EQ(damaged_report(dir.path(), c.damage),
                  report_of(3, 3, s1.size(), 1, 3, c.checksum_failures, c.sequence_failures));
    }
}

TEST(SegmentedWalInspection, UnreadableSegmentCountsAsAChecksumFailure) {
    qx_test::ScratchDir dir;
    std::uint64_t link = 0;
    const Bytes s1 = qx_test::chained_records(1, 2, link);
    qx_test::write_segment(dir.path(), 1, s1);
    // Listed as 7, but opened under the canonical name, which does not exist.
    qx_test::write_file_bytes(dir / "wal-7.qxwal", qx_test::chained_records(3, 1, link));
    EXPECT_EQ(damaged_report(dir.path(), {7, 3, 0, fs::errno_text(ENOENT)}),
              report_of(2, 2, s1.size(), 1, 2, 1, 0));

    // Two spellings of one id list it twice; the canonical file is read twice, and the second
    // reading restarts the chain.
    qx_test::ScratchDir dup;
    qx_test::write_segment(dup.path(), 1, s1);
    qx_test::write_file_bytes(dup / "wal-1.qxwal", {});
    EXPECT_EQ(
        damaged_report(dup.path(), {1, 3, 0, "WAL sequence regression: expected 3, actual 1"}),
        report_of(2, 2, s1.size(), 1, 2, 0, 1));
}

TEST(SegmentedWalInspection, DamageInTheFirstSegmentLeavesNoSequences) {
    qx_test::ScratchDir dir;
    qx_test::write_segment(dir.path(), 1,
                           qx_test::record({.kind = 8, .sequence = 2, .payload = ""}));
    EXPECT_EQ(damaged_report(dir.path(), {1, 1, 0, "WAL sequence gap: expected 1, actual 2"}),
              report_of(1, 0, 0, std::nullopt, std::nullopt, 0, 1));
}

}  // namespace
}  // namespace qx::exec
