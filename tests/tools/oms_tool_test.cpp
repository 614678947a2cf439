// qx-oms-inspect run as a program over clean, damaged and unrecoverable directories: its exit
// code, its readable output and its JSON document on standard output, and its errors and
// damage on standard error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "execution_log/recovery_fixtures.h"
#include "execution_log/recovery_log_builder.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_segments.h"
#include "helpers/scratch_dir.h"
#include "helpers/sparse_file.h"
#include "replay_tool_run.h"
#include "support/fs.h"

namespace {

using qx_test::ToolRun;

// Each test gets a fresh scratch directory holding the wal and ckpt subdirectories, plus a second
// scratch directory for the tool's captured standard error, so that capture file never lands
// inside a directory the tool inspects.
class OmsInspectTool : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef QX_OMS_INSPECT_PATH
        // GTEST_SKIP in SetUp also skips the test body, so run() never hands its empty ToolRun to
        // an assertion.
        GTEST_SKIP() << "qx-oms-inspect is not built (CLI11 missing)";
#endif
        // Both directories exist before any test body runs, so a test that writes no checkpoint
        // still points --checkpoints at an empty root (files 0). A missing root is different: the
        // tool reports it as UNREADABLE with exit code 4.
        qx_test::make_dir(wal);
        qx_test::make_dir(ckpt);
    }

    // A checkpoint at sequence 2 holding one open order, then a submit, its New and a kind-7
    // record.
    void write_clean_history() {
        // The expected output reads this as checkpoint 5 at wal sequence 2, so recovery restores
        // order "a" from it and replays only what follows sequence 2.
        qx_test::write_checkpoint(ckpt,
                                  qx_test::make_checkpoint(5, 2, {qx_test::order_state("a", 2)}));
        qx_test::LogBuilder log(wal);
        // These two records fill sequences 1 and 2, the ones the checkpoint covers. With the
        // submit, its event and the last record, the log holds 5 records, and replay covers
        // sequences 3..5.
        log.other().other();
        log.submit(qx_test::submit_request("b"))
            .event(qx_test::event({.kind = 1, .status = 2, .id = "b", .leaves = 10}))
            .other();
    }

    ToolRun run(const std::string& args) {
#ifdef QX_OMS_INSPECT_PATH
        // Standard error goes to a file in the separate logs directory and comes back in
        // ToolRun::err; standard output comes back in out.
        return qx_test::run_tool(QX_OMS_INSPECT_PATH, args, logs / "stderr.txt");
#else
        (void)args;
        return {};
#endif
    }

    qx_test::ScratchDir dir;
    qx_test::ScratchDir logs;
    std::string wal = dir / "wal";
    std::string ckpt = dir / "ckpt";
};

TEST_F(OmsInspectTool, CleanHistory) {
    write_clean_history();
    // Two orders are expected: "a" from the checkpoint and "b" from the replayed submit.
    const ToolRun text = run(wal + " --checkpoints " + ckpt + " --require-checkpoint");
    EXPECT_EQ(text.exit_code, 0) << text.out;
    EXPECT_NE(text.out.find("segments 1, records 5,"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("files 1, valid 1, invalid 0"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("latest: checkpoint 5, wal sequence 2, generation 1"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("recovery succeeded"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("orders 2, open 2, positions 0"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("sequences 3..5, 2 records replayed"), std::string::npos) << text.out;

    const ToolRun json = run(wal + " --checkpoints " + ckpt + " --json");
    EXPECT_EQ(json.exit_code, 0) << json.out;
    // parse throws on anything but a single JSON document, so this also checks that --json writes
    // nothing else to standard output.
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["wal"]["records"], 5);
    EXPECT_EQ(doc["wal"]["clean"], true);
    EXPECT_EQ(doc["checkpoints"]["latest"]["checkpoint_id"], 5);
    EXPECT_EQ(doc["recovery"]["checkpoint_id"], 5);
    EXPECT_EQ(doc["recovery"]["orders"], 2);
    EXPECT_EQ(doc["recovery"]["replay"]["first_sequence"], 3);
    // Recovery succeeds, yet it reports submissions as disabled.
    EXPECT_EQ(doc["recovery"]["submissions_enabled"], false);

    // Without --checkpoints the checkpoint part is null and the log is replayed from sequence 1:
    // only the logged submit makes an order.
    const ToolRun alone = run(wal + " --json");
    EXPECT_EQ(alone.exit_code, 0) << alone.out;
    const auto alone_doc = nlohmann::json::parse(alone.out);
    EXPECT_TRUE(alone_doc["checkpoints"].is_null());
    EXPECT_EQ(alone_doc["recovery"]["orders"], 1);
}

TEST_F(OmsInspectTool, TornLastRecordIsDamage) {
    write_clean_history();
    const std::string segment = qx::exec::segment_path(wal, 1);
    // Cutting the last 3 bytes tears the fifth record. With no writer holding the lock, this is a
    // checksum failure: exit code 1, and recovery refuses the log.
    std::filesystem::resize_file(segment, std::filesystem::file_size(segment) - 3);
    const ToolRun text = run(wal + " --checkpoints " + ckpt);
    EXPECT_EQ(text.exit_code, 1) << text.out;
    EXPECT_NE(text.err.find("DAMAGED: 1 checksum failure(s), 0 sequence failure(s)"),
              std::string::npos)
        << text.err;
    EXPECT_NE(text.err.find("recovery FAILED: segmented WAL integrity validation failed"),
              std::string::npos)
        << text.err;

    // Without --checkpoints the same damage still fails recovery with the same error, so the
    // integrity check does not wait for a checkpoint.
    const ToolRun json = run(wal + " --json");
    EXPECT_EQ(json.exit_code, 1);
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["wal"]["clean"], false);
    EXPECT_EQ(doc["wal"]["checksum_failures"], 1);
    EXPECT_EQ(doc["recovery"]["error"], "segmented WAL integrity validation failed");
}

TEST_F(OmsInspectTool, OtherOutcomes) {
    {
        qx_test::LogBuilder log(wal);
        // One legacy Amend record for order "z" without the full payload; the builder's scope
        // closes before any run, so the tool sees only this record.
        log.legacy({qx::exec::JournalCommandKind::Amend, qx_test::order_id("z"), 1});
    }
    struct Row {
        std::string args;
        int exit_code;
        std::string output;  // a piece of stdout
        std::string error;   // a piece of stderr
    };
    // Exit codes in the table: 0 for help, 2 for usage errors, 3 for failed recovery, 4 for an
    // unreadable checkpoint root, 6 for a missing log directory. An empty output or error piece
    // always matches, since find("") returns 0.
    const Row rows[] = {
        {wal, 3, "segments 1, records 1,",
         "recovery FAILED: legacy Amend command z lacks the full payload required for "
         "recovery"},
        {wal + " --checkpoints " + ckpt + " --require-checkpoint", 3, "files 0, valid 0",
         "recovery FAILED: recovery requires a valid checkpoint"},
        {dir / "missing", 6, "",
         "no order-manager log in " + (dir / "missing") + ": it does not exist"},
        {wal + " --checkpoints " + (dir / "nope"), 4, "segments 1,",
         "UNREADABLE: checkpoint root does not exist: " + (dir / "nope")},
        {"", 2, "", "usage: qx-oms-inspect"},
        {wal + " --require-checkpoint", 2, "", "--require-checkpoint needs --checkpoints DIR"},
        {wal + " --bogus", 2, "", "usage: qx-oms-inspect"},
        {"--help", 0, "exit status:", ""},
    };
    // SCOPED_TRACE labels any failure with the arguments of its row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const ToolRun r = run(row.args);
        EXPECT_EQ(r.exit_code, row.exit_code) << r.out << r.err;
        EXPECT_NE(r.out.find(row.output), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(row.error), std::string::npos) << r.err;
    }
}

// A segment or a checkpoint whose length is far beyond what it holds is damage like any other:
// the tool reports it and exits with 1, taking no memory by the files' length.
TEST_F(OmsInspectTool, SparseFilesAreDamage) {
    // The clean history leaves one valid checkpoint beside the hole, which gives files 2, valid 1,
    // invalid 1 below.
    write_clean_history();
    const std::string segment = qx::exec::segment_path(wal, 1);
    const std::string checkpoint = ckpt + "/hole.qxchk";
    // Each file is stretched to 100 GiB without data; the skip covers file systems that refuse
    // that length.
    if (!qx_test::make_sparse(segment, 100 * qx_test::kGiB) ||
        !qx_test::make_sparse(checkpoint, 100 * qx_test::kGiB)) {
        GTEST_SKIP() << "the file system refuses a file of 100 GiB";
    }
    const ToolRun text = run(wal + " --checkpoints " + ckpt);
    EXPECT_EQ(text.exit_code, 1) << text.out;
    EXPECT_NE(text.err.find("DAMAGED: 1 checksum failure(s), 0 sequence failure(s)"),
              std::string::npos)
        << text.err;
    EXPECT_NE(text.out.find("files 2, valid 1, invalid 1"), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("recovery FAILED: segmented WAL integrity validation failed"),
              std::string::npos)
        << text.err;

    const ToolRun json = run(wal + " --checkpoints " + ckpt + " --json");
    EXPECT_EQ(json.exit_code, 1) << json.out;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["checkpoints"]["invalid"], 1);
    // The byte total exceeds 100 GiB because it adds the hole's length to the valid checkpoint's
    // length.
    EXPECT_GT(doc["checkpoints"]["bytes"].get<std::uint64_t>(), 100 * qx_test::kGiB)
        << "the lengths are summed";
    // Both huge files are deleted before the test ends.
    std::remove(segment.c_str());
    std::remove(checkpoint.c_str());
}

// A log whose writer runs: its last record may be half written. With the writer lock held the
// tool reports the log in use and its sound prefix clean, and recovers that prefix; once the
// writer is gone the same bytes are damage.
TEST_F(OmsInspectTool, LiveLogIsInUseNotDamaged) {
    write_clean_history();
    const std::string segment = qx::exec::segment_path(wal, 1);
    // This is the same torn fifth record as in TornLastRecordIsDamage.
    std::filesystem::resize_file(segment, std::filesystem::file_size(segment) - 3);
    {
        // Holding the writer lock file in the wal directory makes the tool treat the log as live.
        // The lock must be both obtained and held, hence the two checks.
        auto lock =
            qx::fs::FileLock::try_exclusive(qx::fs::join(wal, qx::exec::kWalWriterLockFileName));
        ASSERT_TRUE(lock && *lock);
        const ToolRun text = run(wal + " --checkpoints " + ckpt);
        EXPECT_EQ(text.exit_code, 0) << text.out;
        EXPECT_NE(text.out.find("in use by a running writer"), std::string::npos) << text.out;
        // Only four records: the torn fifth is read as the unfinished tail of a live log, so it is
        // neither counted nor reported as damage.
        EXPECT_NE(text.out.find("segments 1, records 4,"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("no damage found in the 1 segment present"), std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find("recovery succeeded"), std::string::npos) << text.out;

        const ToolRun json = run(wal + " --checkpoints " + ckpt + " --json");
        EXPECT_EQ(json.exit_code, 0) << json.out;
        const auto doc = nlohmann::json::parse(json.out);
        EXPECT_EQ(doc["wal"]["in_use"], true);
        EXPECT_EQ(doc["wal"]["clean"], true);
        // Replay ends at sequence 4, the last whole record.
        EXPECT_EQ(doc["recovery"]["replay"]["last_sequence"], 4);
    }
    // The lock was released at the end of the block, so the same bytes now count as damage: exit
    // code 1 and no "in use" line.
    const ToolRun text = run(wal);
    EXPECT_EQ(text.exit_code, 1) << text.out;
    EXPECT_EQ(text.out.find("in use"), std::string::npos) << text.out;
    const ToolRun json = run(wal + " --json");
    EXPECT_EQ(nlohmann::json::parse(json.out)["wal"]["in_use"], false);
}

}  // namespace
