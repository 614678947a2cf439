// Writing checkpoint files: what lands on disk, the syncs that make it durable, and what is
// left behind (nothing) when a write is refused or fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "execution_log/checkpoint_store.h"
#include "execution_log/checkpoint_temporaries.h"
#include "execution_log/checkpoint_test_data.h"
#include "execution_log/checkpoint_writer.h"
#include "helpers/ended_process.h"
#include "helpers/scratch_dir.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

using qx_test::ended_process;
using qx_test::test_checkpoint;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    const auto entries = fs::list_dir(dir);
    if (entries) {
        for (const fs::DirEntry& e : *entries) {
            names.push_back(e.name);
        }
    }
    return names;
}

// Records the path of every sync and fails the one numbered `fail_at` (from 1) with EIO.
class SyncScript final : public fs::SyncObserver {
  public:
    explicit SyncScript(int fail_at = 0) : fail_at_(fail_at) { fs::set_sync_observer(this); }
    ~SyncScript() { fs::set_sync_observer(nullptr); }
    SyncScript(const SyncScript&) = delete;
    SyncScript& operator=(const SyncScript&) = delete;

    int before_sync(int fd) noexcept override {
        try {
            char buf[PATH_MAX];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
            paths.emplace_back(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        } catch (...) {
        }
        return ++count_ == fail_at_ ? EIO : 0;
    }

    std::vector<std::string> paths;

  private:
    int fail_at_;
    int count_ = 0;
};

std::string resolved(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

TEST(CheckpointWriter, NamesFilesSoThatNameOrderIsRankOrder) {
    ExecutionCheckpoint c;
    c.wal_sequence = 42;
    c.generation = 0;
    c.checkpoint_id = 18446744073709551615ull;
    EXPECT_EQ(checkpoint_file_name(c),
              "checkpoint-00000000000000000042-00000000000000000000-18446744073709551615.qxchk");
}

TEST(CheckpointWriter, WritesACheckpointThatLoadsBackEqualAndLeavesNoTemporary) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "store/nested";  // created by the writer
    ExecutionCheckpoint c = test_checkpoint(3, 2);
    c.checksum = 0;  // computed by the writer

    SyncScript syncs;
    const auto path = write_checkpoint_file(root, c);
    ASSERT_TRUE(path) << log_message(path.error());
    EXPECT_EQ(*path, root + "/" + checkpoint_file_name(c));
    EXPECT_EQ(names_in(root), std::vector<std::string>{checkpoint_file_name(c)});

    const auto loaded = load_checkpoint_file(*path);
    ASSERT_TRUE(loaded) << log_message(loaded.error());
    c.checksum = checkpoint_checksum(c);
    EXPECT_EQ(*loaded, c);

    // The temporary file's data is synced before it is renamed, and the root after the rename.
    ASSERT_GE(syncs.paths.size(), 2u);
    const std::string temp = syncs.paths[syncs.paths.size() - 2];
    EXPECT_EQ(temp.rfind(resolved(*path) + ".tmp-", 0), 0u) << temp;
    EXPECT_EQ(syncs.paths.back(), resolved(root));
}

TEST(CheckpointWriter, NeverReplacesAnExistingCheckpoint) {
    qx_test::ScratchDir dir;
    const ExecutionCheckpoint first = test_checkpoint(1, 0);
    const auto path = write_checkpoint_file(dir.path(), first);
    ASSERT_TRUE(path);

    // Same identity, other contents.
    const ExecutionCheckpoint second = test_checkpoint(4, 4);
    const auto again = write_checkpoint_file(dir.path(), second);
    ASSERT_FALSE(again);
    EXPECT_EQ(log_message(again.error()), "checkpoint file already exists: " + *path);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{checkpoint_file_name(first)});
    const auto loaded = load_checkpoint_file(*path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, first);

    // Another generation of the same id is a different checkpoint.
    EXPECT_TRUE(write_checkpoint_file(dir.path(), test_checkpoint(1, 0, 7, 4)));
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
}

// One unloadable file would fail every later listing of the directory, so none is written.
TEST(CheckpointWriter, RefusesCheckpointsThatWouldNotLoad) {
    struct Case {
        const char* name;
        void (*spoil)(ExecutionCheckpoint&);
        std::string message;
    };
    const Case cases[] = {
        {"default order (side 0)", [](ExecutionCheckpoint& c) { c.orders.push_back(OrderState{}); },
         "invalid order side"},
        {"status 13",
         [](ExecutionCheckpoint& c) { c.orders[0].status = static_cast<OrderStatus>(13); },
         "invalid order status"},
        {"schema 2", [](ExecutionCheckpoint& c) { c.schema_version = 2; },
         "unsupported checkpoint schema version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qx_test::ScratchDir dir;
        const std::string root = dir / "root";
        ExecutionCheckpoint checkpoint = test_checkpoint(1, 1);
        c.spoil(checkpoint);
        const auto written = write_checkpoint_file(root, checkpoint);
        ASSERT_FALSE(written);
        EXPECT_EQ(log_message(written.error()), c.message);
        EXPECT_FALSE(fs::exists(root));
    }
}

TEST(CheckpointWriter, AFailedSyncLeavesNothingBehind) {
    for (int fail_at : {1, 2}) {  // the temporary file's data, then the directory
        SCOPED_TRACE(fail_at);
        qx_test::ScratchDir dir;  // exists already: no syncs for creating it
        std::string message;
        {
            SyncScript syncs(fail_at);
            const auto written = write_checkpoint_file(dir.path(), test_checkpoint());
            ASSERT_FALSE(written);
            message = log_message(written.error());
        }
        EXPECT_EQ(message, "Input/output error (os error 5)");
        EXPECT_TRUE(names_in(dir.path()).empty());
        // A retry once syncs work again succeeds: the name was not left taken.
        EXPECT_TRUE(write_checkpoint_file(dir.path(), test_checkpoint()));
    }
}

// A writer killed while writing leaves its temporary behind; the next checkpoint written to the
// directory removes it, and nothing else: not the temporaries of live processes (this one
// included), not names that only resemble a temporary.
TEST(CheckpointWriter, RemovesTheTemporariesOfEndedProcessesOnly) {
    qx_test::ScratchDir dir;
    const std::string base = checkpoint_file_name(test_checkpoint(1, 0, 9, 2));
    const std::string dead = std::to_string(ended_process());
    const auto temporary = [&](const std::string& pid, const std::string& n) {
        return base + ".tmp-" + pid + "-" + n;
    };
    const std::string stale = temporary(dead, "3");
    const std::vector<std::string> kept = {
        temporary(std::to_string(::getpid()), "0"),   // this process may be writing it
        temporary(std::to_string(::getppid()), "1"),  // so may a live parent
        temporary(dead, "3") + ".bak",
        temporary("0" + dead, "3"),
        temporary(dead, "03"),
        temporary(dead, ""),
        temporary("+" + dead, "3"),
        temporary(dead + "x", "3"),
        "checkpoint-1-2-3.qxchk.tmp-" + dead + "-3",
        "x" + stale,
        "notes.txt",
    };
    for (const std::string& name : kept) {
        qx_test::write_bytes(dir / name, {1});
    }
    qx_test::write_bytes(dir / stale, {1, 2});

    const ExecutionCheckpoint c = test_checkpoint(2, 1);
    const auto written = write_checkpoint_file(dir.path(), c);
    ASSERT_TRUE(written) << log_message(written.error());
    std::vector<std::string> expected = kept;
    expected.push_back(checkpoint_file_name(c));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);

    // The names this writer makes are the ones it recognises as its own.
    const std::string made = checkpoint_temporary_path(dir / base);
    EXPECT_EQ(checkpoint_temporary_owner(made.substr(made.rfind('/') + 1)),
              static_cast<std::uint64_t>(::getpid()));
}

TEST(CheckpointWriter, ReportsARootThatCannotBeCreated) {
    qx_test::ScratchDir dir;
    qx_test::write_bytes(dir / "file", {1});
    const auto written = write_checkpoint_file(dir / "file/sub", test_checkpoint());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(written.error()), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace qx::exec
