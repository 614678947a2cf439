/*
 * Exercises the file-system helpers against real files: directory creation, appends, atomic
 * replace, modification time, listing, removal, renaming without replacement, the reusable
 * whole-file reader, path joining, file locks and the bounded file window. It also checks the
 * Expected value-or-error type their results use. Failures come back as Result values whose error
 * text carries the operating system's message, which several checks search. Each test that touches
 * the disk makes its own ScratchDir. Within a test the steps depend on the files that earlier
 * steps left.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "helpers/scratch_dir.h"
#include "support/expected.h"
#include "support/file_window.h"
#include "support/fs.h"

namespace qx::fs {
namespace {

TEST(Fs, DirectoriesFilesAndAtomicReplace) {
    const qx_test::ScratchDir scratch("qx-fs-test-");
    const std::string root = scratch.path();
    // The test stops on an empty path rather than run the remaining steps against it.
    ASSERT_FALSE(root.empty());
    const std::string deep = join(root, "a/b/c");
    ASSERT_TRUE(create_dir_all(deep));
    ASSERT_TRUE(create_dir_all(deep)) << "creating an existing directory succeeds";

    const std::string file = join(deep, "x.txt");
    ASSERT_TRUE(append_to_file(file, "one\n"));
    ASSERT_TRUE(append_to_file(file, "two\n"));
    EXPECT_EQ(*read_file(file), "one\ntwo\n");
    // Two appends of four bytes each give 8, so the second append added to the file instead of
    // truncating it.
    EXPECT_EQ(metadata(file)->size, 8u);
    EXPECT_FALSE(create_dir_all(file)) << "a file in the way is an error";

    EXPECT_FALSE(File::create_new(file)) << "create-new refuses an existing file";
    ASSERT_TRUE(write_file_atomic(file, "new", true));
    EXPECT_EQ(*read_file(file), "new");
    EXPECT_FALSE(exists(file + ".tmp"));

    // The time is in nanoseconds: 1e9 * 1000 = 1e12 ns, that is 1000 seconds, and metadata reports
    // it back in the same unit.
    ASSERT_TRUE(set_mtime(file, 1'000'000'000ULL * 1000));
    EXPECT_EQ(metadata(file)->mtime_ns, 1'000'000'000ULL * 1000);

    // The directory holds only the file made above. Entries carry the bare name, not the joined
    // path, and say whether each is a file.
    auto entries = list_dir(deep);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "x.txt");
    EXPECT_TRUE((*entries)[0].is_file);

    ASSERT_TRUE(remove_file(file));
    // After removal a read is an error, not empty text, and the error text ends with the system
    // error number in the form searched for below.
    const Result<std::string> gone = read_file(file);
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().find("(os error 2)"), std::string::npos) << gone.error();
}

TEST(Fs, RenameWithoutReplaceRefusesAnExistingName) {
    const qx_test::ScratchDir scratch("qx-fs-test-");
    const std::string root = scratch.path();
    ASSERT_FALSE(root.empty());
    const std::string from = join(root, "from");
    const std::string to = join(root, "to");
    ASSERT_TRUE(append_to_file(from, "new"));
    ASSERT_TRUE(append_to_file(to, "old"));

    // rename_no_replace gives an error Result only when the call fails. An existing target instead
    // gives a successful Result holding false, and both files keep their contents.
    const Result<bool> refused = rename_no_replace(from, to);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    EXPECT_EQ(*read_file(to), "old");
    EXPECT_EQ(*read_file(from), "new");

    ASSERT_TRUE(remove_file(to));
    const Result<bool> moved = rename_no_replace(from, to);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(*moved);
    EXPECT_EQ(*read_file(to), "new");
    EXPECT_FALSE(exists(from));

    // from was moved away above, so this call fails with an error rather than reporting false.
    const Result<bool> missing = rename_no_replace(from, join(root, "other"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

TEST(Fs, WholeFileReaderReusesItsStorageAndReadsEveryByte) {
    const qx_test::ScratchDir scratch("qx-fs-test-");
    const std::string dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    // One reader serves every read below, so storage left from one file is reused for the next,
    // whether that file is larger, smaller or empty.
    WholeFileReader reader;
    const auto as_text = [](std::span<const std::uint8_t> b) {
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    };
    // Large, then smaller, then empty, then larger than anything before: each read gives
    // exactly that file's bytes, whatever the storage held.
    const std::string sizes[] = {std::string(100000, 'a'), std::string(10, 'b'), std::string(),
                                 std::string(300001, 'c')};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const std::string path = dir + "/f" + std::to_string(i);
        ASSERT_TRUE(write_file_atomic(path, sizes[i], false));
        auto bytes = reader.read(path);
        ASSERT_TRUE(bytes) << i;
        EXPECT_EQ(as_text(*bytes), sizes[i]) << i;
        auto plain = read_file(path);
        ASSERT_TRUE(plain);
        EXPECT_EQ(*plain, sizes[i]) << i;
    }
    // A file that is not a regular file, or is missing, is an error with the system's text.
    EXPECT_FALSE(reader.read(dir + "/missing"));
    // The scratch directory exists but is not a regular file, so it is refused just like the
    // missing path.
    EXPECT_FALSE(reader.read(dir));
}

TEST(Fs, PathPieces) {
    EXPECT_EQ(join("a", "b"), "a/b");
    // join keeps a single slash at the seam whether the slash comes from the left part, the right
    // part or both.
    EXPECT_EQ(join("a/", "b"), "a/b");
    EXPECT_EQ(join("a/", "/b"), "a/b");
    EXPECT_EQ(parent_dir("a/b/c"), "a/b");
    // A bare name's parent is "." and a name directly under the root has "/" as parent, never an
    // empty string.
    EXPECT_EQ(parent_dir("c"), ".");
    EXPECT_EQ(parent_dir("/c"), "/");
}

TEST(Fs, ExclusiveLockConflictsWithinTheProcessAndGoesWithItsHolder) {
    const qx_test::ScratchDir scratch("qx-fs-test-");
    const std::string root = scratch.path();
    ASSERT_FALSE(root.empty());
    const std::string path = join(root, "writer.lock");
    {
        // try_exclusive gives an error for a failed call, an empty optional when the lock is
        // already held, and a FileLock otherwise.
        Result<std::optional<FileLock>> first = FileLock::try_exclusive(path);
        ASSERT_TRUE(first && *first);
        EXPECT_TRUE((*first)->held());
        Result<std::optional<FileLock>> second = FileLock::try_exclusive(path);
        ASSERT_TRUE(second);
        EXPECT_FALSE(*second) << "a second lock in the same process conflicts";
        // Moving transfers the lock, so destroying the moved-from object left in first must not
        // release it.
        const FileLock moved = std::move(**first);
        EXPECT_FALSE(*FileLock::try_exclusive(path)) << "moving the lock keeps it";
    }
    // Leaving the block destroys every holder, which releases the lock while the file stays.
    Result<std::optional<FileLock>> again = FileLock::try_exclusive(path);
    ASSERT_TRUE(again && *again) << "released with its holder; the file stays";

    const std::string link = join(root, "link.lock");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(FileLock::try_exclusive(link)) << "a symbolic link is not followed";
    // A lock path in a directory that does not exist is an error, not an empty optional.
    EXPECT_FALSE(FileLock::try_exclusive(join(root, "missing/x.lock")));
}

// The probe answers for locks of this process and others alike, and only looks: it creates no
// file and leaves nothing that would refuse the next locker.
TEST(Fs, LockProbeSeesAHeldLockWithoutTakingOrCreatingIt) {
    const qx_test::ScratchDir scratch("qx-fs-test-");
    const std::string path = join(scratch.path(), "writer.lock");
    Result<bool> missing = FileLock::is_held(path);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_FALSE(*missing);
    EXPECT_FALSE(exists(path)) << "probing does not create the lock file";
    {
        Result<std::optional<FileLock>> lock = FileLock::try_exclusive(path);
        ASSERT_TRUE(lock && *lock);
        Result<bool> held = FileLock::is_held(path);
        ASSERT_TRUE(held) << held.error();
        EXPECT_TRUE(*held);
        EXPECT_TRUE((*lock)->held()) << "the holder keeps its lock";
    }
    Result<bool> free = FileLock::is_held(path);
    ASSERT_TRUE(free) << free.error();
    EXPECT_FALSE(*free) << "released with its holder";
    Result<std::optional<FileLock>> after = FileLock::try_exclusive(path);
    EXPECT_TRUE(after && *after) << "the probe left no lock behind";

    // In another process: a child takes the lock and waits for the parent to look.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const std::string other = join(scratch.path(), "other.lock");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Result<std::optional<FileLock>> lock = FileLock::try_exclusive(other);
        // The child reports its outcome as one byte for the parent to check, so it makes no
        // assertions of its own.
        const char ok = lock && *lock ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char wait = 0;
        (void)!::read(done[0], &wait, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    Result<bool> theirs = FileLock::is_held(other);
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_TRUE(*theirs);
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    // Reaping the child makes sure it has exited and its lock is gone before the next probe.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    Result<bool> gone = FileLock::is_held(other);
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_FALSE(*gone) << "the lock goes with its process";
    for (int fd : {ready[0], ready[1], done[0], done[1]}) {
        ::close(fd);
    }

    const std::string link = join(scratch.path(), "link.lock");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(FileLock::is_held(link)) << "a symbolic link is not followed";
}

// A window over a file's first bytes: what it holds is always the file's bytes at its offset,
// consumed bytes make room, and a file shorter than the limit lowers the limit.
TEST(Fs, FileWindowWalksAFileInBoundedSteps) {
    const qx_test::ScratchDir scratch("qx-fs-test-");
    const std::string path = join(scratch.path(), "data");
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    ASSERT_TRUE(write_file_atomic(path, text, false));
    Result<File> file = File::open_read(path);
    ASSERT_TRUE(file);
    const auto held = [](const FileWindow& w) {
        return std::string(reinterpret_cast<const char*>(w.bytes().data()), w.bytes().size());
    };

    // Limit 700 and room 64: the window never reads past byte 700 of the file and holds at most 64
    // bytes at once.
    FileWindow window(*file, 700, 64);
    EXPECT_EQ(window.capacity(), 64u);
    // 10 is less than the room, yet the fill reads all 64 bytes it can hold.
    ASSERT_TRUE(window.fill(10));
    EXPECT_EQ(held(window), text.substr(0, 64)) << "a read takes all the room there is";
    // Consuming 60 of 64 moves the offset to 60. The 4 bytes left go to the front and the next
    // fill tops them up to 64, bytes 60 to 123.
    window.consume(60);
    ASSERT_TRUE(window.fill(30));
    EXPECT_EQ(window.offset(), 60u);
    EXPECT_EQ(held(window), text.substr(60, 64)) << "unconsumed bytes move to the front";
    std::string walked;
    // Each pass takes everything held and refills. The loop ends when a fill adds nothing because
    // the limit is reached: from offset 60 to 700 that is 640 bytes.
    while (!window.bytes().empty()) {
        walked += held(window);
        window.consume(window.bytes().size());
        ASSERT_TRUE(window.fill(window.capacity()));
    }
    EXPECT_EQ(walked, text.substr(60, 640)) << "nothing past the limit";
    EXPECT_TRUE(window.at_limit());

    // The limit of 5000 lies past the 1000-byte file, so the limit drops to the file length once
    // the end is read.
    FileWindow longer(*file, 5000, 4096);
    ASSERT_TRUE(longer.fill(4096));
    EXPECT_EQ(held(longer), text);
    EXPECT_EQ(longer.limit(), 1000u) << "the file ends before the limit";
    EXPECT_TRUE(longer.at_limit());

    FileWindow small(*file, 3, 4096);
    EXPECT_EQ(small.capacity(), 3u) << "never more room than the limit needs";
}

TEST(Expected, ValueOrError) {
    // An Expected is true when it holds a value. One built from Unexpected is false and exposes
    // its error. The void form is true when default-constructed.
    Expected<int, std::string> ok = 3;
    Expected<int, std::string> bad = Unexpected(std::string("no"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(*ok, 3);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "no");
    Expected<void, std::string> done;
    EXPECT_TRUE(done);
    Expected<void, std::string> failed = Unexpected(std::string("x"));
    EXPECT_EQ(failed.error(), "x");
}

}  // namespace
}  // namespace qx::fs
