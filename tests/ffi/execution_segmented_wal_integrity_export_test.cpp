// The log directory integrity export: argument and root errors, and the report copied field by
// field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "execution_log/log_test_support.h"
#include "qx/qx.h"

namespace {

using qx_test::Bytes;

// Filled with 0xAB bytes, so any field the export writes differs from the sentinel.
qx_segmented_wal_integrity_report_t poisoned() {
    qx_segmented_wal_integrity_report_t r;
    std::memset(&r, 0xAB, sizeof r);
    return r;
}

// Compared bytewise against a fresh sentinel, so any write to the report is seen.
bool untouched(const qx_segmented_wal_integrity_report_t& r) {
    const qx_segmented_wal_integrity_report_t p = poisoned();
    return std::memcmp(&r, &p, sizeof r) == 0;
}

TEST(SegmentedWalIntegrityExport, RefusesBadArgumentsAndUnreadableRoots) {
    qx_test::ScratchDir dir;
    const std::string missing = dir / "missing";
    const std::string file = dir / "file";
    qx_test::write_file_bytes(file, {});
    struct Case {
        const char* root;
        bool with_out;
        qx_status_t status;
    };
    // Null, empty, whitespace-only and non-UTF-8 roots are argument errors. A missing path and a
    // regular file both fail as IO.
    const Case cases[] = {
        {nullptr, true, QX_STATUS_INVALID_ARGUMENT},
        {dir.path().c_str(), false, QX_STATUS_INVALID_ARGUMENT},
        {"", true, QX_STATUS_INVALID_ARGUMENT},
        {" \t\n", true, QX_STATUS_INVALID_ARGUMENT},
        {"\xff\xfe", true, QX_STATUS_INVALID_ARGUMENT},
        {missing.c_str(), true, QX_STATUS_IO},
        {file.c_str(), true, QX_STATUS_IO},  // exists but cannot be listed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root == nullptr ? "NULL" : c.root);
        qx_segmented_wal_integrity_report_t out = poisoned();
        EXPECT_EQ(qx_execution_segmented_wal_integrity_report(c.root, c.with_out ? &out : nullptr),
                  c.status);
        // No case may write the report, including the one that passes no out pointer.
        EXPECT_TRUE(untouched(out));
    }
}

TEST(SegmentedWalIntegrityExport, CopiesTheReportOfCleanAndDamagedRoots) {
    struct Expect {
        std::uint64_t segments, records, bytes, first, last, checksum, sequence;
        std::uint8_t has_first, has_last, clean;
    };
    qx_test::ScratchDir empty;
    qx_test::ScratchDir sound;
    // The options split the five 100-byte records over two segments.
    qx_test::write_log(sound.path(), qx_test::note_records(5, 20), {qx::SyncMode::Never, 64, 300});
    qx_test::ScratchDir restarting;
    std::uint64_t link = 0;
    // chained_records writes a value into its third argument. The two chains here use separate
    // variables.
    const Bytes first = qx_test::chained_records(1, 2, link);
    std::uint64_t again = 0;
    qx_test::write_segment(restarting.path(), 1, first);
    // The second segment restarts at sequence 1. That gives one sequence failure, and only the
    // first segment's two records and bytes are counted.
    qx_test::write_segment(restarting.path(), 2, qx_test::chained_records(1, 1, again));
    qx_test::ScratchDir torn;
    // Dropping the last byte tears the final record. The segment is one checksum failure and
    // contributes nothing.
    Bytes cut = first;
    cut.pop_back();
    qx_test::write_segment(torn.path(), 1, cut);

    struct Case {
        const qx_test::ScratchDir* root;
        Expect expect;
    };
    // Field order follows Expect: segments, records, bytes, first, last, checksum and sequence
    // failures, has_first, has_last, clean. Only the empty root and the sound log are clean.
    const Case cases[] = {
        {&empty, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {&sound, {2, 5, 500, 1, 5, 0, 0, 1, 1, 1}},
        {&restarting, {2, 2, first.size(), 1, 2, 0, 1, 1, 1, 0}},
        {&torn, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root->path());
        qx_segmented_wal_integrity_report_t out = poisoned();
        ASSERT_EQ(qx_execution_segmented_wal_integrity_report(c.root->path().c_str(), &out),
                  QX_STATUS_OK);
        EXPECT_EQ(out.segments, c.expect.segments);
        EXPECT_EQ(out.records, c.expect.records);
        EXPECT_EQ(out.bytes, c.expect.bytes);
        EXPECT_EQ(out.first_sequence, c.expect.first);
        EXPECT_EQ(out.last_sequence, c.expect.last);
        EXPECT_EQ(out.checksum_failures, c.expect.checksum);
        EXPECT_EQ(out.sequence_failures, c.expect.sequence);
        EXPECT_EQ(out.has_first_sequence, c.expect.has_first);
        EXPECT_EQ(out.has_last_sequence, c.expect.has_last);
        EXPECT_EQ(out.clean, c.expect.clean);
    }
}

}  // namespace
