// The file system every file operation of the library goes through: the primitive calls that
// the helpers of support/fs.h are made of (open, read, write, sync, truncate, stat, close,
// rename, remove, mkdir, directory listing, locks), as one small abstract class.
//
// One file system is installed for the whole process; by default the real one
// (support/posix_file_system.h), which makes the operating system's calls. Tests install
// another one for as long as a ScopedFileSystem lives, usually a FaultInjectingFileSystem
// (support/fault_injecting_file_system.h) that fails chosen calls:
//
//   qx::fs::FaultInjectingFileSystem faults;
//   faults.add(qx::fs::Fault::on(qx::fs::FsOp::Write, ".qxwal").with(ENOSPC));
//   qx::fs::ScopedFileSystem installed(faults);
//   ... the code under test now sees ENOSPC on its first write of a ".qxwal" file ...
//
// The installed file system is read at every call, from whichever thread makes it, so install
// one before the code under test runs and remove it (end the ScopedFileSystem) only after no
// call can still be running through it. A file opened under one file system may be used and
// closed under another: descriptors are the operating system's either way.
//
// Every call returns its result as a value: a non-negative number (a descriptor, a byte count,
// 0 for done) on success, the errno value negated on failure. Calls interrupted by a signal
// are retried inside; none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::fs {

struct Metadata;

// The kinds of call, for a fault-injecting file system to pick from.
enum class FsOp : std::uint8_t {
    Open,      // any open, a directory's (for a sync) included
    Close,     //
    Read,      // read at the file position
    ReadAt,    // pread
    Write,     //
    Seek,      //
    SyncData,  // fdatasync of a file
    SyncAll,   // fsync of a file
    SyncDir,   // fsync of a directory opened for it
    Truncate,  // ftruncate
    FileStat,  // fstat of an open file
    PathStat,  // stat or lstat of a path
    MakeDir,   //
    ListDir,   // reading the names in a directory
    Remove,    // unlink
    Rename,    // rename, replacing the target
    RenameNoReplace,
    SetTimes,   // setting a modification time
    Lock,       // taking a lock without waiting
    ProbeLock,  // asking whether a lock is held
    Writeback,  // starting write-back of a range (an advice: its failure changes nothing)
};

// The name of an operation kind, as tests print it ("write", "sync_dir", ...).
const char* op_name(FsOp op) noexcept;

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // open(2) with `flags` (O_CLOEXEC is added) and `mode` for a created file.
    virtual std::int64_t open(const std::string& path, int flags, unsigned mode) = 0;
    virtual std::int64_t close(int fd) = 0;
    virtual std::int64_t read(int fd, void* data, std::size_t size) = 0;
    virtual std::int64_t read_at(int fd, void* data, std::size_t size, std::uint64_t offset) = 0;
    // May write fewer bytes than asked (the count is returned); the caller goes on.
    virtual std::int64_t write(int fd, const void* data, std::size_t size) = 0;
    virtual std::int64_t seek(int fd, std::uint64_t offset) = 0;  // from the start
    virtual std::int64_t sync_data(int fd) = 0;
    // fsync: of a file, or of a directory opened for the purpose (see FsOp::SyncDir).
    virtual std::int64_t sync_all(int fd) = 0;
    virtual std::int64_t truncate(int fd, std::uint64_t size) = 0;
    virtual std::int64_t file_stat(int fd, Metadata& out) = 0;
    // stat, or lstat when `follow_links` is false.
    virtual std::int64_t path_stat(const std::string& path, bool follow_links, Metadata& out) = 0;
    virtual std::int64_t make_dir(const std::string& path, unsigned mode) = 0;
    // The names of a directory's entries other than "." and "..", in the order read.
    virtual std::int64_t list_dir(const std::string& path, std::vector<std::string>& names) = 0;
    virtual std::int64_t remove(const std::string& path) = 0;
    virtual std::int64_t rename(const std::string& from, const std::string& to) = 0;
    // Renames only when `to` does not exist: -EEXIST (nothing moved) when it does.
    virtual std::int64_t rename_no_replace(const std::string& from, const std::string& to) = 0;
    virtual std::int64_t set_mtime(const std::string& path, std::uint64_t mtime_ns) = 0;
    // Takes an exclusive lock of the open file description without waiting: 0 when taken,
    // -EWOULDBLOCK when someone else holds one.
    virtual std::int64_t try_lock(int fd) = 0;
    // 1 when a lock try_lock would be refused is held on the file, 0 when none is.
    virtual std::int64_t probe_lock(int fd) = 0;
    // Starts writing back `size` bytes at `offset` without waiting for them.
    virtual std::int64_t start_writeback(int fd, std::uint64_t offset, std::uint64_t size) = 0;
};

// The file system calls go through now.
FileSystem& file_system() noexcept;

// Installs `fs` for the whole process (nullptr: the real one again) and returns the one it
// replaces (nullptr when that was the real one).
FileSystem* install_file_system(FileSystem* fs) noexcept;

// Installs a file system for as long as it lives, then puts back the one it replaced.
class ScopedFileSystem {
  public:
    explicit ScopedFileSystem(FileSystem& fs) noexcept : previous_(install_file_system(&fs)) {}
    ~ScopedFileSystem() { install_file_system(previous_); }
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

  private:
    FileSystem* previous_;
};

}  // namespace qx::fs
