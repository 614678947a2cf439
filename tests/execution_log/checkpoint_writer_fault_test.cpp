// Writing a checkpoint under file-system faults: each call the writer makes (creating the
// root, clearing temporaries of ended writers, creating, writing, syncing and closing its
// temporary, the no-replace rename, the directory sync) is failed in turn. A failure is reported
// with the system's error text and leaves neither the new checkpoint nor its temporary behind;
// the checkpoints written before still list and load; the same write then succeeds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "execution_log/checkpoint_store.h"
#include "execution_log/checkpoint_test_data.h"
#include "execution_log/checkpoint_writer.h"
#include "helpers/ended_process.h"
#include "helpers/fault_sweep.h"
#include "helpers/scratch_dir.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

using fs::FsOp;
using qx_test::ended_process;
using qx_test::test_checkpoint;

std::vector<std::uint64_t> listed_ids(const std::string& root) {
    std::vector<std::uint64_t> ids;
    auto listed = list_checkpoint_manifests(root);
    EXPECT_TRUE(listed) << log_message(listed.error());
    for (const CheckpointManifest& m : listed ? *listed : std::vector<CheckpointManifest>{}) {
        ids.push_back(m.checkpoint_id);
    }
    return ids;
}

TEST(CheckpointWriterFaults, AFailedWriteLeavesNothingAndKeepsEarlierCheckpoints) {
    const std::string eio = fs::errno_text(EIO);
    const std::string dead = std::to_string(ended_process());
    const std::string own_temporaries = ".tmp-" + std::to_string(::getpid()) + "-";
    const std::vector<qx_test::FaultTarget> calls = {
        {FsOp::MakeDir, ""},         {FsOp::PathStat, ""},
        {FsOp::ListDir, ""},         {FsOp::Remove, ".tmp-" + dead},
        {FsOp::Open, ".tmp-"},       {FsOp::Write, ".tmp-"},
        {FsOp::Write, ".tmp-", 100}, {FsOp::SyncData, ".tmp-"},
        {FsOp::Close, ".tmp-"},      {FsOp::RenameNoReplace, ""},
        {FsOp::SyncDir, ""},
    };
    qx_test::sweep_faults(calls, [&](fs::FaultInjectingFileSystem& faults, const fs::Fault* fault) {
        const qx_test::ScratchDir dir;
        const std::string root = dir / "checkpoints";
        ASSERT_TRUE(write_checkpoint_file(root, test_checkpoint(1, 0, 1, 1, 100)));
        // A temporary a killed writer left: the next write clears it.
        const std::string stale =
            checkpoint_file_name(test_checkpoint(1, 0, 5)) + ".tmp-" + dead + "-0";
        qx_test::write_bytes(fs::join(root, stale), {1});

        const ExecutionCheckpoint next = test_checkpoint(2, 1, 2, 1, 200);
        LogResult<std::string> written = log_failure("not run");
        {
            const fs::ScopedFileSystem installed(faults);
            written = write_checkpoint_file(root, next);
        }
        if (fault == nullptr) {
            ASSERT_TRUE(written) << log_message(written.error());
            return;
        }
        const auto entries = fs::list_dir(root);
        ASSERT_TRUE(entries);
        for (const fs::DirEntry& e : *entries) {
            EXPECT_EQ(e.name.find(own_temporaries), std::string::npos) << e.name << " left";
        }
        if (written) {
            // A failure to clear stale temporaries is not the write's failure; a write that
            // reports success has its checkpoint in place.
            EXPECT_NE(fault->op, FsOp::SyncDir);
            EXPECT_EQ(listed_ids(root), (std::vector<std::uint64_t>{1, 2}));
            return;
        }
        EXPECT_EQ(log_message(written.error()), eio);
        EXPECT_EQ(listed_ids(root), std::vector<std::uint64_t>{1});
        const auto again = write_checkpoint_file(root, next);
        ASSERT_TRUE(again) << log_message(again.error());
        EXPECT_EQ(load_checkpoint_file(*again).value().checkpoint_id, 2u);
    });
}

}  // namespace
}  // namespace qx::exec
