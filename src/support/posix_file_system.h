// The real file system: the operating system's calls (see support/file_system.h), each retried
// when a signal interrupts it. Installed by default.
#pragma once

#include "support/file_system.h"

namespace qx::fs {

// Each method returns a non-negative result, such as a byte count, a descriptor or 0, or else the
// errno negated, so a missing path gives -ENOENT.
class PosixFileSystem final : public FileSystem {
  public:
    // O_CLOEXEC is always added to the caller's flags.
    std::int64_t open(const std::string& path, int flags, unsigned mode) override;
    // EINTR from close counts as success and is not retried.
    std::int64_t close(int fd) override;
    std::int64_t read(int fd, void* data, std::size_t size) override;
    std::int64_t read_at(int fd, void* data, std::size_t size, std::uint64_t offset) override;
    std::int64_t write(int fd, const void* data, std::size_t size) override;
    std::int64_t seek(int fd, std::uint64_t offset) override;
    std::int64_t sync_data(int fd) override;
    std::int64_t sync_all(int fd) override;
    std::int64_t truncate(int fd, std::uint64_t size) override;
    std::int64_t file_stat(int fd, Metadata& out) override;
    std::int64_t path_stat(const std::string& path, bool follow_links, Metadata& out) override;
    std::int64_t make_dir(const std::string& path, unsigned mode) override;
    // Names are appended after whatever `names` already holds, without "." and "..".
    std::int64_t list_dir(const std::string& path, std::vector<std::string>& names) override;
    std::int64_t remove(const std::string& path) override;
    std::int64_t rename(const std::string& from, const std::string& to) override;
    // When renameat2 reports EINVAL or ENOSYS, a hard link and then an unlink take its place.
    std::int64_t rename_no_replace(const std::string& from, const std::string& to) override;
    std::int64_t set_mtime(const std::string& path, std::uint64_t mtime_ns) override;
    // A held conflicting lock gives -EWOULDBLOCK.
    std::int64_t try_lock(int fd) override;
    // 1 when a conflicting lock is held, 0 when not, otherwise the errno negated.
    std::int64_t probe_lock(int fd) override;
    std::int64_t start_writeback(int fd, std::uint64_t offset, std::uint64_t size) override;
};

// The one real file system of the process.
PosixFileSystem& posix_file_system() noexcept;

}  // namespace qx::fs
