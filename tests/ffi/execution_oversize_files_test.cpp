// Log segments and checkpoints whose length is far beyond what they hold (sparse files: a few
// records or a checkpoint, then a hole reading as zeros). The integrity exports report them as
// damage with status 0 and recovery refuses them with its documented status, all without
// taking memory by the files' length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "execution_log/checkpoint_test_data.h"
#include "execution_log/log_test_support.h"
#include "helpers/sparse_file.h"
#include "qx/qx.h"

namespace {

using qx_test::Bytes;
using qx_test::kGiB;

// Resident memory far below the files' length: nothing is allocated by it.
constexpr std::uint64_t kMemoryCeiling = 512ull << 20;

// Runs the recovery report over a log root and an optional checkpoint root, with no checkpoint
// required. It expects UNDELIVERABLE, frees any returned string and returns the last error
// message.
std::string recovery_error(const std::string& wal, const char* checkpoints) {
    const qx_recovery_request_t request{wal.c_str(), checkpoints, 0};
    char* json = nullptr;
    std::uint32_t len = 0;
    const qx_status_t status = qx_execution_recovery_report_json(&request, &json, &len);
    EXPECT_EQ(status, QX_STATUS_UNDELIVERABLE) << "a journal error, not an internal failure";
    // json starts null, so it is only freed if the export set it.
    if (json != nullptr) {
        qx_string_free(json);
    }
    return qx_last_error_message();
}

TEST(OversizeFiles, SparseSegmentsAreDamageFoundWithinBoundedMemory) {
    for (const std::uint64_t size : {kGiB, 100 * kGiB}) {
        SCOPED_TRACE(size);
        qx_test::ScratchDir dir;
        // Five sound records, then a hole: the sixth record reads as zeros.
        qx_test::write_log(dir.path(), qx_test::note_records(5, 20));
        const std::string segment = qx::exec::segment_path(dir.path(), 1);
        const std::uint64_t sound = qx_test::file_size(segment);
        ASSERT_EQ(sound, 5u * 100);
        // make_sparse extends the segment to size with a hole. The test is skipped where the file
        // system refuses that length.
        if (!qx_test::make_sparse(segment, size)) {
            GTEST_SKIP() << "the file system refuses a file of " << size << " bytes";
        }

        qx_segmented_wal_integrity_report_t root{};
        ASSERT_EQ(qx_execution_segmented_wal_integrity_report(dir.path().c_str(), &root),
                  QX_STATUS_OK)
            << qx_last_error_message();
        EXPECT_EQ(root.segments, 1u);
        // The directory report counts none of the records in a damaged segment, while the
        // single-file report below counts the five sound records before the hole.
        EXPECT_EQ(root.records, 0u) << "the segment holding the damage counts for nothing";
        EXPECT_EQ(root.checksum_failures, 1u);
        EXPECT_EQ(root.sequence_failures, 0u);
        EXPECT_EQ(root.clean, 0u);

        qx_wal_integrity_report_t file{};
        ASSERT_EQ(qx_execution_wal_integrity_report(segment.c_str(), &file), QX_STATUS_OK)
            << qx_last_error_message();
        EXPECT_EQ(file.records, 5u);
        // valid_bytes stops at the end of the five records, where the zeros begin.
        EXPECT_EQ(file.valid_bytes, sound);
        EXPECT_EQ(file.last_sequence, 5u);
        EXPECT_EQ(file.clean, 0u);
        EXPECT_EQ(file.truncated, 0u) << "zeros are a bad magic, not a torn record";

        // Recovery refuses the log as a journal error, not an internal one.
        EXPECT_EQ(recovery_error(dir.path(), nullptr),
                  "execution journal error: segmented WAL integrity validation failed");
        // Removed before the loop moves on to the next, larger size.
        std::remove(segment.c_str());
        // Peak resident memory stays under 512 MiB after both the 1 GiB and the 100 GiB files, so
        // neither read scaled with the file length.
        EXPECT_LT(qx_test::peak_rss_bytes(), kMemoryCeiling);
    }
}

TEST(OversizeFiles, SparseCheckpointsAreInvalidFilesWithinBoundedMemory) {
    struct Case {
        const char* name;
        Bytes head;  // what the file holds before the hole
        std::string message;
    };
    // With an empty head the file is all zeros and fails at the magic. A valid checkpoint followed
    // by zeros fails on the trailing bytes.
    const Case cases[] = {
        {"only a hole", {}, "invalid checkpoint magic"},
        {"a checkpoint, then a hole", qx_test::checkpoint_bytes(qx_test::test_checkpoint(2, 1)),
         "trailing WAL payload bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qx_test::ScratchDir wal;
        qx_test::ScratchDir dir;
        // The valid checkpoint in a.qxchk supplies latest_checkpoint_id 4, whatever b.qxchk holds.
        const Bytes good = qx_test::checkpoint_bytes(qx_test::test_checkpoint(1, 0, 4, 1, 0));
        qx_test::write_bytes(dir / "a.qxchk", good);
        const std::string sparse = dir / "b.qxchk";
        qx_test::write_bytes(sparse, c.head);
        if (!qx_test::make_sparse(sparse, 100 * kGiB)) {
            GTEST_SKIP() << "the file system refuses a file of 100 GiB";
        }

        qx_checkpoint_store_integrity_report_t report{};
        ASSERT_EQ(qx_execution_checkpoint_store_integrity_report(dir.path().c_str(), &report),
                  QX_STATUS_OK)
            << qx_last_error_message();
        EXPECT_EQ(report.files, 2u);
        EXPECT_EQ(report.valid, 1u);
        EXPECT_EQ(report.invalid, 1u);
        // bytes counts the apparent length: the good file's size plus the sparse file's full 100
        // GiB, hole included.
        EXPECT_EQ(report.bytes, good.size() + 100 * kGiB);
        EXPECT_EQ(report.has_latest, 1u);
        EXPECT_EQ(report.latest_checkpoint_id, 4u);
        EXPECT_EQ(report.clean, 0u);

        // The log root is empty. The failure therefore comes from the checkpoint store, with each
        // case's message after the journal prefix.
        EXPECT_EQ(recovery_error(wal.path(), dir.path().c_str()),
                  "execution journal error: " + c.message);
        std::remove(sparse.c_str());
    }
    // Checked once after both cases: no checkpoint read took memory by the 100 GiB length.
    EXPECT_LT(qx_test::peak_rss_bytes(), kMemoryCeiling);
}

}  // namespace
