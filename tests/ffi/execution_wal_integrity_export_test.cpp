// The file integrity export: argument and file errors, and the report copied field by field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "execution_core/wal_test_records.h"
#include "helpers/scratch_dir.h"
#include "qx/qx.h"

namespace {

using qx_test::Bytes;

// Opening with the default mode truncates an existing file, so the second write to the same path
// later in this file fully replaces the earlier records.
void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Every byte is set to 0xAB, so any field the export writes will almost surely differ from this
// pattern and show up in a byte comparison.
qx_wal_integrity_report_t poisoned() {
    qx_wal_integrity_report_t r;
    std::memset(&r, 0xAB, sizeof r);
    return r;
}

// Compares the whole object byte for byte with a fresh poisoned value, so a failing call that
// wrote even one field is caught.
bool untouched(const qx_wal_integrity_report_t& r) {
    const qx_wal_integrity_report_t p = poisoned();
    return std::memcmp(&r, &p, sizeof r) == 0;
}

TEST(WalIntegrityExport, RefusesBadArgumentsAndUnreadablePaths) {
    qx_test::ScratchDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* path;
        bool with_out;
        qx_status_t status;
    };
    const std::string missing = dir / "missing.qxwl";
    // The first five rows fail on the arguments themselves: NULL path, NULL report pointer, empty
    // path, whitespace-only path and bytes that are not valid UTF-8. The last three name a path
    // that cannot be read as a log file: one that does not exist, a directory and a FIFO.
    const Case cases[] = {
        {nullptr, true, QX_STATUS_INVALID_ARGUMENT},
        {"log.qxwl", false, QX_STATUS_INVALID_ARGUMENT},
        {"", true, QX_STATUS_INVALID_ARGUMENT},
        {" \t ", true, QX_STATUS_INVALID_ARGUMENT},
        {"\xff\xfe", true, QX_STATUS_INVALID_ARGUMENT},
        {missing.c_str(), true, QX_STATUS_IO},
        {dir.path().c_str(), true, QX_STATUS_IO},
        {fifo.c_str(), true, QX_STATUS_IO},  // refused without opening, so it cannot block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path == nullptr ? "NULL" : c.path);
        // The report is poisoned even in the row that passes NULL, so the same untouched check
        // serves every row.
        qx_wal_integrity_report_t out = poisoned();
        EXPECT_EQ(qx_execution_wal_integrity_report(c.path, c.with_out ? &out : nullptr), c.status);
        // A failing call must leave the caller's report exactly as it was, not partly filled.
        EXPECT_TRUE(untouched(out));
    }
}

TEST(WalIntegrityExport, EmptyFileIsClean) {
    qx_test::ScratchDir dir;
    const std::string path = dir / "empty.qxwl";
    // An empty log has no records and no damage: all counts and both has_ flags are 0, truncated
    // is 0 and clean is 1.
    write_file(path, {});
    qx_wal_integrity_report_t out = poisoned();
    ASSERT_EQ(qx_execution_wal_integrity_report(path.c_str(), &out), QX_STATUS_OK);
    EXPECT_EQ(out.records, 0u);
    EXPECT_EQ(out.valid_bytes, 0u);
    EXPECT_EQ(out.first_sequence, 0u);
    EXPECT_EQ(out.last_sequence, 0u);
    EXPECT_EQ(out.has_first_sequence, 0);
    EXPECT_EQ(out.has_last_sequence, 0);
    EXPECT_EQ(out.checksum_mismatches, 0u);
    EXPECT_EQ(out.sequence_errors, 0u);
    EXPECT_EQ(out.truncated, 0);
    EXPECT_EQ(out.clean, 1);
}

TEST(WalIntegrityExport, DamagedFileStillAnswersZeroWithTheReport) {
    qx_test::ScratchDir dir;
    const std::string path = dir / "gap.qxwl";
    // Sequences 5 then 7 leave a gap. The report counts only the first record (85 bytes,
    // last_sequence 5) and adds one sequence error. The status is still OK: damage is described in
    // the report, and only argument and read failures change the status.
    write_file(path, qx_test::records_with_sequences({5, 7}));
    qx_wal_integrity_report_t out = poisoned();
    ASSERT_EQ(qx_execution_wal_integrity_report(path.c_str(), &out), QX_STATUS_OK);
    EXPECT_EQ(out.records, 1u);
    EXPECT_EQ(out.valid_bytes, 85u);
    EXPECT_EQ(out.first_sequence, 5u);
    EXPECT_EQ(out.last_sequence, 5u);
    EXPECT_EQ(out.has_first_sequence, 1);
    EXPECT_EQ(out.has_last_sequence, 1);
    EXPECT_EQ(out.checksum_mismatches, 0u);
    EXPECT_EQ(out.sequence_errors, 1u);
    EXPECT_EQ(out.truncated, 0);
    EXPECT_EQ(out.clean, 0);

    Bytes torn = qx_test::records_with_sequences({1, 2});
    // Dropping the last byte tears the second record. One whole record remains, truncated is set,
    // and the torn record is not checked for sequence errors.
    torn.resize(torn.size() - 1);
    write_file(path, torn);
    out = poisoned();
    ASSERT_EQ(qx_execution_wal_integrity_report(path.c_str(), &out), QX_STATUS_OK);
    EXPECT_EQ(out.records, 1u);
    EXPECT_EQ(out.truncated, 1);
    EXPECT_EQ(out.sequence_errors, 0u);
    EXPECT_EQ(out.clean, 0);
}

}  // namespace
