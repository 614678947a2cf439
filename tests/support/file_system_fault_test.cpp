// The file-system seam: every helper of support/fs.h makes its calls through the installed file
// system, and the fault-injecting one fails exactly the calls it is told to.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "helpers/scratch_dir.h"
#include "support/fault_injecting_file_system.h"
#include "support/file_system.h"
#include "support/fs.h"

namespace qx::fs {
namespace {

// The error a helper's result carries, or "ok".
template <typename R>
std::string outcome(const R& r) {
    // Helper results convert to bool, and error() holds their text. This turns every helper into
    // the same comparable string.
    return r ? std::string("ok") : r.error();
}

// Each kind of call, failed through the helper that makes it: the helper reports the injected
// errno with the system's text, and the call has no effect on the disk.
TEST(FaultInjectingFileSystem, EveryKindOfCallFailsThroughItsHelper) {
    // When unchanged is empty, that op has no lasting effect on disk to check.
    struct Case {
        FsOp op;
        // Runs the helper on the scratch directory prepared below; its outcome.
        std::function<std::string(const std::string& dir)> run;
        // What the disk shows afterwards ("" when nothing to check).
        std::function<bool(const std::string& dir)> unchanged;
    };
    const auto file = [](const std::string& dir) { return join(dir, "f"); };
    // want is captured by value, because the checker is called after content_is has returned.
    const auto content_is = [&](std::string want) {
        return [&, want](const std::string& dir) { return read_file(file(dir)).value() == want; };
    };
    // Each row makes the helper issue at least one call of the named kind. Files opened in a row
    // are reached through the helper's own open call.
    const Case cases[] = {
        {FsOp::Open, [&](auto& d) { return outcome(File::open_append(join(d, "new"))); },
         [](auto& d) { return !exists(join(d, "new")); }},
        {FsOp::Write,
         [&](auto& d) { return outcome(File::open_append(file(d))->write_all("more")); },
         content_is("old")},
        {FsOp::Read, [&](auto& d) { return outcome(read_file(file(d))); }, {}},
        {FsOp::ReadAt,
         [&](auto& d) {
             // A one-byte buffer is enough for read_at to make a single read call.
             char c;
             return outcome(File::open_read(file(d))->read_at(0, &c, 1));
         },
         {}},
        {FsOp::Seek, [&](auto& d) { return outcome(File::open_read(file(d))->seek(1)); }, {}},
        {FsOp::SyncData,
         [&](auto& d) { return outcome(File::open_append(file(d))->sync_data()); },
         {}},
        {FsOp::SyncAll,
         [&](auto& d) { return outcome(File::open_append(file(d))->sync_all()); },
         {}},
        {FsOp::SyncDir, [&](auto& d) { return outcome(sync_dir(d)); }, {}},
        {FsOp::Truncate, [&](auto& d) { return outcome(File::open_append(file(d))->set_len(1)); },
         content_is("old")},
        {FsOp::FileStat, [&](auto& d) { return outcome(File::open_read(file(d))->size()); }, {}},
        {FsOp::PathStat, [&](auto& d) { return outcome(metadata(file(d))); }, {}},
        {FsOp::MakeDir, [&](auto& d) { return outcome(create_dir_all(join(d, "sub/deeper"))); },
         [](auto& d) { return !exists(join(d, "sub")); }},
        {FsOp::ListDir, [&](auto& d) { return outcome(list_dir(d)); }, {}},
        {FsOp::Remove, [&](auto& d) { return outcome(remove_file(file(d))); }, content_is("old")},
        {FsOp::Rename, [&](auto& d) { return outcome(rename_path(file(d), join(d, "g"))); },
         content_is("old")},
        {FsOp::RenameNoReplace,
         [&](auto& d) { return outcome(rename_no_replace(file(d), join(d, "g"))); },
         content_is("old")},
        {FsOp::SetTimes, [&](auto& d) { return outcome(set_mtime(file(d), 1000)); },
         [&](auto& d) { return metadata(file(d))->mtime_ns != 1000; }},
        {FsOp::Lock,
         [&](auto& d) { return outcome(FileLock::try_exclusive(join(d, "lock"))); },
         {}},
        {FsOp::ProbeLock, [&](auto& d) { return outcome(FileLock::is_held(file(d))); }, {}},
        {FsOp::Close, [&](auto& d) { return outcome(File::open_read(file(d))->close()); }, {}},
    };
    // Each case gets a fresh directory holding "old" and one ENOSPC fault. injected() equal to 1
    // means exactly one call failed. After the ScopedFileSystem ends, the same run uses the
    // previous file system and must succeed.
    for (const Case& c : cases) {
        SCOPED_TRACE(op_name(c.op));
        const qx_test::ScratchDir dir;
        ASSERT_TRUE(append_to_file(file(dir.path()), "old"));
        FaultInjectingFileSystem faults;
        faults.add(Fault::on(c.op).with(ENOSPC));
        {
            const ScopedFileSystem installed(faults);
            EXPECT_EQ(c.run(dir.path()), errno_text(ENOSPC));
        }
        EXPECT_EQ(faults.injected(), 1u);
        if (c.unchanged) {
            EXPECT_TRUE(c.unchanged(dir.path()));
        }
        // Without the fault the same call goes through.
        EXPECT_EQ(c.run(dir.path()), "ok");
    }
}

TEST(FaultInjectingFileSystem, FailsTheChosenCallsOfTheChosenPathsOnly) {
    const qx_test::ScratchDir dir;
    const std::string a = dir / "a.log";
    const std::string b = dir / "b.log";
    FaultInjectingFileSystem faults;
    // The second and third writes of b fail; every write of a goes through.
    faults.add(Fault::on(FsOp::Write, "b.log").at(2).repeat(2).with(EIO));
    const ScopedFileSystem installed(faults);
    std::string got;
    for (int i = 0; i < 4; ++i) {
        got += outcome(append_to_file(a, "x")) == "ok" ? 'a' : '-';
        got += outcome(append_to_file(b, "x")) == "ok" ? 'b' : '-';
    }
    EXPECT_EQ(got, "aba-a-ab");
    // calls() counts failed calls too. Without a path it counts every path: 8 writes. Each
    // append_to_file opens its file once, so a.log is opened 4 times.
    EXPECT_EQ(faults.calls(FsOp::Write, "b.log"), 4u);
    EXPECT_EQ(faults.calls(FsOp::Write), 8u);
    EXPECT_EQ(faults.calls(FsOp::Open, "a.log"), 4u);
    EXPECT_EQ(faults.injected(), 2u);
    EXPECT_EQ(read_file(a).value(), "xxxx");
    EXPECT_EQ(read_file(b).value(), "xx");

    // Every call from the nth on.
    faults.clear_faults();
    faults.add(Fault::on(FsOp::Open, "c.log").repeat(0).with(EACCES));
    // All three attempts on c.log fail with the same EACCES.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outcome(append_to_file(dir / "c.log", "x")), errno_text(EACCES));
    }
}

TEST(FaultInjectingFileSystem, ATornWriteLeavesPartOfTheBytesAndFailsTheRest) {
    const qx_test::ScratchDir dir;
    const std::string path = dir / "torn";
    ASSERT_TRUE(append_to_file(path, "head|"));
    FaultInjectingFileSystem faults;
    // torn(3) lets three bytes reach the file before the error, so "012" is left after "head|".
    faults.add(Fault::on(FsOp::Write).with(ENOSPC).torn(3));
    {
        const ScopedFileSystem installed(faults);
        auto f = File::open_append(path);
        ASSERT_TRUE(f);
        EXPECT_EQ(outcome(f->write_all("0123456789")), errno_text(ENOSPC));
    }
    EXPECT_EQ(read_file(path).value(), "head|012");

    // append_whole takes the torn part back.
    faults.clear_faults();
    faults.add(Fault::on(FsOp::Write).with(ENOSPC).torn(4));
    {
        const ScopedFileSystem installed(faults);
        auto f = File::open_append(path);
        ASSERT_TRUE(f);
        EXPECT_EQ(outcome(f->append_whole("abcdefgh")), errno_text(ENOSPC));
        // After the failed append_whole, the file is unchanged, so "ok" lands right after "012".
        EXPECT_TRUE(f->append_whole("ok"));
    }
    EXPECT_EQ(read_file(path).value(), "head|012ok");
}

// The descriptor was opened before the fault was installed, yet the fault still matches it by file
// name. Only the first sync fails; the second goes through.
TEST(FaultInjectingFileSystem, DescriptorsOpenedBeforeInstallationAreMatchedByTheirPath) {
    const qx_test::ScratchDir dir;
    auto f = File::open_append(dir / "early.dat");
    ASSERT_TRUE(f);
    FaultInjectingFileSystem faults;
    faults.add(Fault::on(FsOp::SyncData, "early.dat").with(EIO));
    const ScopedFileSystem installed(faults);
    EXPECT_EQ(outcome(f->sync_data()), errno_text(EIO));
    EXPECT_TRUE(f->sync_data());
}

// Installations behave like a stack: each ScopedFileSystem restores whatever was installed before
// it. After the outer one ends, the real file system is back.
TEST(FaultInjectingFileSystem, InstallationsNestAndEndInOrder) {
    FaultInjectingFileSystem outer;
    FaultInjectingFileSystem inner;
    FileSystem* const real = &file_system();
    {
        const ScopedFileSystem a(outer);
        EXPECT_EQ(&file_system(), &outer);
        {
            const ScopedFileSystem b(inner);
            EXPECT_EQ(&file_system(), &inner);
        }
        EXPECT_EQ(&file_system(), &outer);
    }
    EXPECT_EQ(&file_system(), real);
}

}  // namespace
}  // namespace qx::fs
