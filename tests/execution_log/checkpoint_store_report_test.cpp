// Inspecting a checkpoint directory: counts, bytes, the latest valid checkpoint, and the few
// failures that are errors rather than findings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "execution_log/checkpoint_store_report.h"
#include "execution_log/checkpoint_test_data.h"
#include "helpers/scratch_dir.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::checkpoint_bytes;
using qx_test::test_checkpoint;
using qx_test::write_bytes;

// Encodes a checkpoint with `orders` orders and no positions, so its length is kCheckpointFixedLen
// plus one kCheckpointOrderLen per order.
Bytes valid(std::uint64_t id, std::uint64_t generation, std::uint64_t wal_sequence,
            std::size_t orders = 1) {
    return checkpoint_bytes(test_checkpoint(orders, 0, id, generation, wal_sequence));
}

Bytes corrupt() {
    // One bit of a valid one-order encoding is flipped: the file keeps the length `one` but is
    // counted invalid.
    Bytes b = valid(1, 1, 1);
    b[12] ^= 0x40;
    return b;
}

// Builds the expected report; `clean` follows from `invalid` alone, so an empty directory is
// clean.
CheckpointStoreIntegrityReport report(std::uint64_t files, std::uint64_t valid_files,
                                      std::uint64_t invalid, std::uint64_t bytes,
                                      std::optional<LatestCheckpoint> latest) {
    CheckpointStoreIntegrityReport r;
    r.files = files;
    r.valid = valid_files;
    r.invalid = invalid;
    r.bytes = bytes;
    r.latest = latest;
    r.clean = invalid == 0;
    return r;
}

TEST(CheckpointStoreInspection, CountsFilesAndFindsTheLatestValidOne) {
    // With the default of one order, valid(...) is exactly this long; the expected byte totals
    // below are built from it.
    const std::size_t one = kCheckpointFixedLen + kCheckpointOrderLen;  // a valid file's length
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> files;
        CheckpointStoreIntegrityReport want;
    };
    // LatestCheckpoint is written as {id, wal_sequence, generation}: valid(5, 1, 10) is expected
    // as {5, 10, 1}.
    const Case cases[] = {
        {"empty directory", {}, report(0, 0, 0, 0, std::nullopt)},
        {"one valid and one corrupt",
         {{"a.qxchk", valid(5, 1, 10)}, {"b.qxchk", corrupt()}},
         report(2, 1, 1, 2 * one, LatestCheckpoint{5, 10, 1})},
        {"only corrupt files",
         {{"a.qxchk", corrupt()}, {"b.qxchk", Bytes{1, 2}}},
         report(2, 0, 2, one + 2, std::nullopt)},
        {"files of different lengths add their own bytes",
         {{"a.qxchk", valid(1, 1, 5)}, {"z.qxchk", valid(2, 1, 99, 0)}},
         report(2, 2, 0, 2 * one - kCheckpointOrderLen, LatestCheckpoint{2, 99, 1})},
        {"sequence ranks before generation and id",
         {{"a.qxchk", valid(9, 9, 10)}, {"b.qxchk", valid(1, 1, 11)}},
         report(2, 2, 0, 2 * one, LatestCheckpoint{1, 11, 1})},
        {"generation breaks a sequence tie",
         {{"a.qxchk", valid(9, 1, 10)}, {"b.qxchk", valid(1, 2, 10)}},
         report(2, 2, 0, 2 * one, LatestCheckpoint{1, 10, 2})},
        {"id breaks a sequence and generation tie",
         {{"a.qxchk", valid(3, 1, 10)}, {"b.qxchk", valid(4, 1, 10)}, {"c.qxchk", valid(2, 1, 10)}},
         report(3, 3, 0, 3 * one, LatestCheckpoint{4, 10, 1})},
        {"other names are not counted",
         {{"a.qxchk", valid(1, 1, 1)},
          {"b.QXCHK", corrupt()},
          {"c.qxchk.tmp-1-0", corrupt()},
          {".qxchk", corrupt()},
          {"d.txt", Bytes{1}}},
         report(1, 1, 0, one, LatestCheckpoint{1, 1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case, so files from one case never reach the next.
        qx_test::ScratchDir dir;
        for (const auto& [name, bytes] : c.files) {
            write_bytes(dir / name, bytes);
        }
        const auto got = inspect_checkpoint_store_root(dir.path());
        // Bad contents are findings in the report, not an error, so every case here must succeed.
        ASSERT_TRUE(got) << log_message(got.error());
        EXPECT_EQ(*got, c.want);
    }
}

// A file that does not load never competes, however high the sequence it carries.
TEST(CheckpointStoreInspection, InvalidFilesNeverBecomeTheLatest) {
    qx_test::ScratchDir dir;
    write_bytes(dir / "a.qxchk", valid(1, 1, 5));
    Bytes high = valid(2, 1, 99);
    // Without this byte, sequence 99 would make b the latest.
    high.push_back(0);  // trailing byte: invalid
    write_bytes(dir / "b.qxchk", high);
    const auto got = inspect_checkpoint_store_root(dir.path());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->latest, (LatestCheckpoint{1, 5, 1}));
    EXPECT_EQ(got->invalid, 1u);
    EXPECT_FALSE(got->clean);
}

TEST(CheckpointStoreInspection, NonRegularEntriesAreInvalidFilesNotHangs) {
    qx_test::ScratchDir dir;
    // A FIFO and a directory under checkpoint names are each counted as a file and as invalid, and
    // inspection returns instead of waiting on the pipe.
    ASSERT_EQ(::mkfifo((dir / "pipe.qxchk").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "sub.qxchk").c_str(), 0700), 0);
    const auto got = inspect_checkpoint_store_root(dir.path());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->files, 2u);
    EXPECT_EQ(got->invalid, 2u);
    EXPECT_FALSE(got->clean);
}

TEST(CheckpointStoreInspection, FailsOnlyWhenTheRootOrAnEntryCannotBeRead) {
    qx_test::ScratchDir dir;
    // A missing root fails the inspection with a message that names the path.
    const auto missing = inspect_checkpoint_store_root(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(missing.error()), "checkpoint root does not exist: " + (dir / "missing"));

    write_bytes(dir / "file", Bytes{1});
    // A regular file given as the root fails with the system's error text.
    const auto not_dir = inspect_checkpoint_store_root(dir / "file");
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(log_message(not_dir.error()), "Not a directory (os error 20)");

    // A dangling link under a checkpoint name fails the whole inspection, because its entry cannot
    // be read; a FIFO only counts as invalid.
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "x.qxchk").c_str()), 0);
    const auto dangling = inspect_checkpoint_store_root(dir.path());
    ASSERT_FALSE(dangling);
    EXPECT_EQ(log_message(dangling.error()), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qx::exec
