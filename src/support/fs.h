// File-system calls shared by the audit log, the JSON-lines store and the write-ahead logs.
// Every failure is an error value carrying the operating system's description. Every call is
// made through the installed file system (support/file_system.h), so tests can fail any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/expected.h"

namespace qx::fs {

using Error = std::string;
template <typename T>
using Result = Expected<T, Error>;
using Status = Expected<void, Error>;

// "<strerror text> (os error <n>)" for an errno value.
std::string errno_text(int err);

struct Metadata;

// An open file descriptor, closed on destruction.
class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens for appending, creating the file (mode 0644) when missing.
    static Result<File> open_append(const std::string& path);
    // Creates a new file for writing; fails when the path already exists.
    static Result<File> create_new(const std::string& path);
    // Opens for writing, creating or truncating.
    static Result<File> create_truncate(const std::string& path);
    static Result<File> open_read(const std::string& path);

    bool is_open() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }

    // Writes every byte, retrying short writes and EINTR.
    Status write_all(std::string_view bytes);
    Status write_all(const void* data, std::size_t size);
    // As write_all, for a file that only this descriptor appends to: when the write fails after
    // part of `bytes` reached the file, that part is cut off again (best effort), so a failed
    // append leaves the file as it was rather than ending in a piece of `bytes`.
    Status append_whole(std::string_view bytes);
    // Reads up to `size` bytes; returns the count read (0 at end of file).
    Result<std::size_t> read_some(void* data, std::size_t size);
    // Reads up to `size` bytes at `offset` without moving the file position (pread); returns
    // the count read, 0 at or past the end of the file.
    Result<std::size_t> read_at(std::uint64_t offset, void* data, std::size_t size) const;
    // Moves the file position to `offset` bytes from the start (lseek), e.g. to go on reading
    // a file reopened where an earlier descriptor left it.
    Status seek(std::uint64_t offset);
    Result<std::string> read_to_end();
    Status sync_data();  // fdatasync
    Status sync_all();   // fsync
    // Cuts or extends the file to `size` bytes (ftruncate); the file position is not moved.
    Status set_len(std::uint64_t size);
    // Starts writing `size` bytes at `offset` back to the disk without waiting (an advice for a
    // later sync to find less to do; a failure is left for that sync to report).
    void start_writeback(std::uint64_t offset, std::uint64_t size);
    Result<std::uint64_t> size() const;
    Result<Metadata> metadata() const;  // of the open file (fstat)
    Status close();

  private:
    friend class FileLock;
    explicit File(int fd) : fd_(fd) {}
    // The file a file system's open returned, or its error.
    static Result<File> opened(std::int64_t rc);
    // write_all, counting in `written` the bytes that reached the file.
    Status write_counted(const void* data, std::size_t size, std::size_t& written);
    int fd_ = -1;
};

struct Metadata {
    std::uint64_t size = 0;
    std::uint64_t mtime_ns = 0;  // modification time, nanoseconds since the Unix epoch
    bool is_file = false;
    bool is_dir = false;
    // Which file this is: equal pairs on one machine name the same file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct DirEntry {
    std::string name;  // file name only
    bool is_file = false;
    bool is_dir = false;
};

Status create_dir_all(const std::string& path);
// As create_dir_all, and every directory it creates is made durable in its parent (the parent
// is fsynced after the entry is made), so a crash cannot take away a directory that later
// durable files live in.
Status create_dir_all_synced(const std::string& path);
bool exists(const std::string& path);
Result<Metadata> metadata(const std::string& path);
// As metadata, but a symbolic link is described itself (neither is_file nor is_dir), not
// followed.
Result<Metadata> symlink_metadata(const std::string& path);
// Entries of a directory other than "." and "..", sorted by name.
Result<std::vector<DirEntry>> list_dir(const std::string& path);
Status remove_file(const std::string& path);
Status rename_path(const std::string& from, const std::string& to);
// Renames `from` to `to` only when `to` does not exist, atomically: true when renamed, false
// when `to` already exists (nothing moved). File systems without a no-replace rename get a hard
// link followed by the removal of `from`, which refuses an existing name just as well.
Result<bool> rename_no_replace(const std::string& from, const std::string& to);
// fsyncs a directory, making the entries created, renamed or removed in it durable.
Status sync_dir(const std::string& path);
Status set_mtime(const std::string& path, std::uint64_t mtime_ns);

Result<std::string> read_file(const std::string& path);

// Reads whole files into storage it keeps from one file to the next, so that reading many
// files copies each byte once from the kernel and touches no fresh pages after the first. The
// bytes of the last file read stay valid until the next read or the reader's end.
class WholeFileReader {
  public:
    Result<std::span<const std::uint8_t>> read(const std::string& path);

  private:
    void reserve(std::size_t size);

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
};
// Opens `path` for append, writes `bytes`, closes it.
Status append_to_file(const std::string& path, std::string_view bytes);
// Writes `bytes` to "<path>.tmp", optionally syncs it, then renames it over `path` (and syncs
// the directory when `sync` is set), so readers see the old or the new content, never a mix.
Status write_file_atomic(const std::string& path, std::string_view bytes, bool sync);

// An exclusive advisory lock on a lock file, held for as long as this object lives (and the
// descriptor is not inherited across exec). The lock belongs to the open file, not to the
// process, so a second FileLock on the same path conflicts whether it is taken in another
// process or in this one. The lock file itself is left in place when the lock is released:
// removing it would let a later locker and a waiting one lock two different files.
class FileLock {
  public:
    FileLock() = default;

    // Opens `path` (created with mode 0644 when missing; a symbolic link is refused) and takes
    // the lock without waiting. nullopt when someone else holds it; an error when the file
    // cannot be opened or locked for another reason.
    static Result<std::optional<FileLock>> try_exclusive(const std::string& path);

    // Whether someone holds the lock on `path` now, in another process or through another
    // FileLock of this one. Only looks: the file is opened read-only (never created, a symbolic
    // link refused) and no lock is taken or kept. false when the file does not exist; an error
    // when it cannot be opened or probed.
    static Result<bool> is_held(const std::string& path);

    bool held() const noexcept { return file_.is_open(); }

  private:
    explicit FileLock(File file) : file_(std::move(file)) {}
    File file_;
};

// Test seam for durability checks. When an observer is installed, it is told about every sync
// this layer is about to make (File::sync_data, File::sync_all, sync_dir) with the descriptor
// being synced, which it may resolve to a path through /proc/self/fd. Returning 0 lets the
// sync run; returning an errno value fails that sync with it instead (fault injection). One
// observer for the whole process; called from whichever thread syncs.
class SyncObserver {
  public:
    virtual int before_sync(int fd) noexcept = 0;

  protected:
    ~SyncObserver() = default;
};

// Installs `observer` (nullptr removes it). The caller keeps it alive until it is removed and
// no sync can still be running through it.
void set_sync_observer(SyncObserver* observer) noexcept;

// Joins two path pieces with exactly one '/'.
std::string join(std::string_view dir, std::string_view name);
// The directory part of a path ("." when it has none).
std::string parent_dir(std::string_view path);

}  // namespace qx::fs
