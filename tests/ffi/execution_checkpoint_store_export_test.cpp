// The checkpoint directory export: argument and directory errors leave the record untouched;
// findings are copied field by field with status 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "execution_log/checkpoint_test_data.h"
#include "helpers/scratch_dir.h"
#include "qx/qx.h"

namespace {

using qx_test::Bytes;

// Fills the record with 0xAB so any field the export writes shows.
qx_checkpoint_store_integrity_report_t poisoned() {
    qx_checkpoint_store_integrity_report_t r;
    std::memset(&r, 0xAB, sizeof r);
    return r;
}

// Compares every byte of the record with the poisoned pattern.
bool untouched(const qx_checkpoint_store_integrity_report_t& r) {
    const qx_checkpoint_store_integrity_report_t p = poisoned();
    return std::memcmp(&r, &p, sizeof r) == 0;
}

TEST(CheckpointStoreExport, RefusesBadArgumentsAndUnreadableRoots) {
    qx_test::ScratchDir dir;
    qx_test::write_bytes(dir / "file", Bytes{1});
    const std::string missing = dir / "missing";
    const std::string file = dir / "file";
    struct Case {
        const char* root;
        bool with_out;
        qx_status_t status;
    };
    // Null, empty, whitespace-only or non-UTF-8 roots, or a missing output, are argument errors; a
    // missing path or a plain file fails as IO.
    const Case cases[] = {
        {nullptr, true, QX_STATUS_INVALID_ARGUMENT},
        {dir.path().c_str(), false, QX_STATUS_INVALID_ARGUMENT},
        {"", true, QX_STATUS_INVALID_ARGUMENT},
        {" \t\n", true, QX_STATUS_INVALID_ARGUMENT},
        {"\xff\xfe", true, QX_STATUS_INVALID_ARGUMENT},
        {missing.c_str(), true, QX_STATUS_IO},
        {file.c_str(), true, QX_STATUS_IO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root == nullptr ? "NULL" : c.root);
        qx_checkpoint_store_integrity_report_t out = poisoned();
        EXPECT_EQ(
            qx_execution_checkpoint_store_integrity_report(c.root, c.with_out ? &out : nullptr),
            c.status);
        // Even on an IO failure nothing is written to the record; in the no-output case the local
        // copy simply stays as made.
        EXPECT_TRUE(untouched(out));
    }
}

TEST(CheckpointStoreExport, ReportsOneValidAndOneCorruptFile) {
    qx_test::ScratchDir dir;
    const Bytes good = qx_test::checkpoint_bytes(qx_test::test_checkpoint(2, 1, 7, 3, 1200));
    Bytes bad = qx_test::checkpoint_bytes(qx_test::test_checkpoint(0, 0, 8, 1, 5000));
    // Flipping one bit makes the second file fail its check.
    bad[20] ^= 1;
    qx_test::write_bytes(dir / "a.qxchk", good);
    qx_test::write_bytes(dir / "b.qxchk", bad);

    qx_checkpoint_store_integrity_report_t out = poisoned();
    ASSERT_EQ(qx_execution_checkpoint_store_integrity_report(dir.path().c_str(), &out),
              QX_STATUS_OK);
    EXPECT_EQ(out.files, 2u);
    EXPECT_EQ(out.valid, 1u);
    EXPECT_EQ(out.invalid, 1u);
    // Bytes count both files, whether valid or not.
    EXPECT_EQ(out.bytes, good.size() + bad.size());
    // The latest id, WAL sequence and generation come from the valid file only, even though the
    // corrupt one has the higher 8 and 5000.
    EXPECT_EQ(out.latest_checkpoint_id, 7u);
    EXPECT_EQ(out.latest_wal_sequence, 1200u);
    EXPECT_EQ(out.latest_generation, 3u);
    EXPECT_EQ(out.has_latest, 1);
    // One invalid file is enough to mark the store as not clean.
    EXPECT_EQ(out.clean, 0);
}

TEST(CheckpointStoreExport, EmptyDirectoryIsCleanWithNoLatest) {
    qx_test::ScratchDir dir;
    qx_checkpoint_store_integrity_report_t out = poisoned();
    ASSERT_EQ(qx_execution_checkpoint_store_integrity_report(dir.path().c_str(), &out),
              QX_STATUS_OK);
    EXPECT_EQ(out.files, 0u);
    EXPECT_EQ(out.valid, 0u);
    EXPECT_EQ(out.invalid, 0u);
    EXPECT_EQ(out.bytes, 0u);
    EXPECT_EQ(out.latest_checkpoint_id, 0u);
    EXPECT_EQ(out.latest_wal_sequence, 0u);
    EXPECT_EQ(out.latest_generation, 0u);
    // With no files there is no latest checkpoint, yet the store still counts as clean.
    EXPECT_EQ(out.has_latest, 0);
    EXPECT_EQ(out.clean, 1);
}

}  // namespace
