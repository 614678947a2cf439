// Loading checkpoint files and listing a checkpoint directory: which names count, the order of
// the manifests, and which failures fail the listing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "execution_log/checkpoint_codec.h"
#include "execution_log/checkpoint_store.h"
#include "execution_log/checkpoint_test_data.h"
#include "helpers/scratch_dir.h"
#include "helpers/sparse_file.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::checkpoint_bytes;
using qx_test::test_checkpoint;
using qx_test::write_bytes;

TEST(CheckpointStore, RecognisesOnlyTheExactExtension) {
    struct Case {
        std::string name;
        bool checkpoint;
    };
    const Case cases[] = {
        {"a.qxchk", true},
        {"checkpoint-1.qxchk", true},
        {"a.b.qxchk", true},
        {"a..qxchk", true},
        {"a.QXCHK", false},
        {"a.Qxchk", false},
        {"a.qxchk.tmp-1-2", false},
        {"a.qxchkx", false},
        {"aqxchk", false},
        {".qxchk", false},  // a leading dot starts a hidden name, not an extension
        {"a.qxchk.", false},
        {"qxchk", false},
        {"\xff.qxchk", false},  // not UTF-8
        {"\xc3\xa9.qxchk", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_checkpoint_file_name(c.name), c.checkpoint) << c.name;
    }
}

TEST(CheckpointStore, LoadsAFileAndReportsReadFailures) {
    qx_test::ScratchDir dir;
    const ExecutionCheckpoint c = test_checkpoint(2, 2);
    write_bytes(dir / "a.qxchk", checkpoint_bytes(c));
    const auto loaded = load_checkpoint_file(dir / "a.qxchk");
    ASSERT_TRUE(loaded) << log_message(loaded.error());
    EXPECT_EQ(*loaded, c);

    const auto missing = load_checkpoint_file(dir / "missing.qxchk");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(missing.error()), "No such file or directory (os error 2)");

    Bytes bad = checkpoint_bytes(c);
    bad.push_back(0);
    write_bytes(dir / "b.qxchk", bad);
    const auto trailing = load_checkpoint_file(dir / "b.qxchk");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(log_message(trailing.error()), "trailing WAL payload bytes");
}

// A file longer than any checkpoint can be is refused by its length alone, naming both
// lengths; nothing is read, so a sparse file of that length costs nothing.
TEST(CheckpointStore, RefusesAFileLongerThanAnyCheckpoint) {
    EXPECT_EQ(kMaxCheckpointLen, 57u + 0xFFFFFFFFull * (289 + 164));
    qx_test::ScratchDir dir;
    const std::string path = dir / "huge.qxchk";
    write_bytes(path, checkpoint_bytes(test_checkpoint(1, 1)));
    if (!qx_test::make_sparse(path, kMaxCheckpointLen + 1)) {
        GTEST_SKIP() << "the file system refuses a file of " << kMaxCheckpointLen + 1 << " bytes";
    }
    const std::string message = "checkpoint file is " + std::to_string(kMaxCheckpointLen + 1) +
                                " bytes, longer than any checkpoint can be (" +
                                std::to_string(kMaxCheckpointLen) + " bytes)";
    const auto loaded = load_checkpoint_file(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(log_message(loaded.error()), message);
    const auto checked = check_checkpoint_file(path);
    ASSERT_FALSE(checked);
    EXPECT_EQ(log_message(checked.error()), message);

    // One byte shorter is a length a checkpoint can have: read, and found to be a checkpoint
    // with bytes after its end.
    ASSERT_TRUE(qx_test::make_sparse(path, kMaxCheckpointLen));
    const auto trailing = check_checkpoint_file(path);
    ASSERT_FALSE(trailing);
    EXPECT_EQ(log_message(trailing.error()), "trailing WAL payload bytes");
    std::remove(path.c_str());
}

// Opening a FIFO for reading would wait for a writer forever; it is refused unopened.
TEST(CheckpointStore, RefusesWhatIsNotARegularFile) {
    qx_test::ScratchDir dir;
    const std::string fifo = dir / "pipe.qxchk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "sub.qxchk").c_str(), 0700), 0);
    for (const std::string& path : {fifo, dir / "sub.qxchk"}) {
        const auto loaded = load_checkpoint_file(path);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(log_message(loaded.error()), "checkpoint is not a regular file: " + path);
    }
}

struct Named {
    std::string file;
    std::uint64_t id;
    std::uint64_t generation;
    std::uint64_t wal_sequence;
};

TEST(CheckpointStore, ListsByWalSequenceThenGenerationThenIdKeepingNameOrderOnTies) {
    qx_test::ScratchDir dir;
    // File names are chosen so that name order differs from the ranking.
    const Named files[] = {
        {"a.qxchk", 9, 1, 500},  // highest id but lowest sequence
        {"b.qxchk", 1, 2, 800},  // same sequence as c and d, larger generation
        {"c.qxchk", 4, 1, 800},  // same sequence and generation as d, larger id
        {"d.qxchk", 3, 1, 800},
        {"e.qxchk", 3, 1, 800},  // complete tie with d: d (met first) stays first
        {"f.qxchk", 1, 1, 900},  // the latest
    };
    for (const Named& f : files) {
        write_bytes(dir / f.file,
                    checkpoint_bytes(test_checkpoint(1, 0, f.id, f.generation, f.wal_sequence)));
    }
    write_bytes(dir / "z.QXCHK", Bytes{1, 2, 3});    // wrong case: not a checkpoint
    write_bytes(dir / "notes.txt", Bytes{1});        // unrelated
    write_bytes(dir / "g.qxchk.tmp-1-1", Bytes{0});  // a writer's temporary file

    const auto listed = list_checkpoint_manifests(dir.path());
    ASSERT_TRUE(listed) << log_message(listed.error());
    std::vector<std::string> order;
    for (const CheckpointManifest& m : *listed) {
        order.push_back(m.path.substr(dir.path().size() + 1));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a.qxchk", "d.qxchk", "e.qxchk", "c.qxchk",
                                               "b.qxchk", "f.qxchk"}));
    EXPECT_EQ(listed->back(), (CheckpointManifest{dir / "f.qxchk", 1, 1, 900}));
    EXPECT_EQ(listed->front(), (CheckpointManifest{dir / "a.qxchk", 9, 1, 500}));
}

TEST(CheckpointStore, EmptyDirectoryListsNothing) {
    qx_test::ScratchDir dir;
    const auto listed = list_checkpoint_manifests(dir.path());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
}

TEST(CheckpointStore, ListingFailsOnAnyBadCheckpointOrAnUnreadableRoot) {
    struct Case {
        const char* name;
        Bytes bytes;  // written as "b.qxchk" next to a valid "a.qxchk"
        std::string message;
    };
    Bytes flipped = checkpoint_bytes(test_checkpoint());
    flipped[10] ^= 1;
    const Case cases[] = {
        {"corrupt", flipped, "checkpoint checksum mismatch"},
        {"empty file", {}, "truncated WAL payload"},
        {"wrong magic", Bytes{'Q', 'C', 'H', 'X', 1, 0, 0, 0}, "invalid checkpoint magic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qx_test::ScratchDir dir;
        write_bytes(dir / "a.qxchk", checkpoint_bytes(test_checkpoint()));
        write_bytes(dir / "b.qxchk", c.bytes);
        const auto listed = list_checkpoint_manifests(dir.path());
        ASSERT_FALSE(listed);
        EXPECT_EQ(log_message(listed.error()), c.message);
    }

    qx_test::ScratchDir dir;
    const auto missing = list_checkpoint_manifests(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(missing.error()), "No such file or directory (os error 2)");

    write_bytes(dir / "file", Bytes{1});
    const auto not_dir = list_checkpoint_manifests(dir / "file");
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(log_message(not_dir.error()), "Not a directory (os error 20)");

    // A dangling link under a checkpoint name: its metadata cannot be read.
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "x.qxchk").c_str()), 0);
    const auto dangling = list_checkpoint_manifests(dir.path());
    ASSERT_FALSE(dangling);
    EXPECT_EQ(log_message(dangling.error()), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qx::exec
