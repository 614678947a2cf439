#include "support/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "support/fs.h"

namespace qx::fs {
namespace {

std::int64_t failed() {
    return -static_cast<std::int64_t>(errno);
}

// Runs `call` until a signal no longer interrupts it; its result, or the errno negated.
template <typename Call>
std::int64_t retried(Call&& call) {
    for (;;) {
        const auto rc = call();
        if (rc >= 0) {
            return static_cast<std::int64_t>(rc);
        }
        if (errno != EINTR) {
            return failed();
        }
    }
}

Metadata metadata_from_stat(const struct stat& st) {
    Metadata m;
    m.size = static_cast<std::uint64_t>(st.st_size);
    const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL +
                            static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    m.mtime_ns = ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
    m.is_file = S_ISREG(st.st_mode);
    m.is_dir = S_ISDIR(st.st_mode);
    m.device = static_cast<std::uint64_t>(st.st_dev);
    m.inode = static_cast<std::uint64_t>(st.st_ino);
    return m;
}

}  // namespace

PosixFileSystem& posix_file_system() noexcept {
    static PosixFileSystem real;
    return real;
}

std::int64_t PosixFileSystem::open(const std::string& path, int flags, unsigned mode) {
    return retried(
        [&] { return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
}

std::int64_t PosixFileSystem::close(int fd) {
    // The descriptor is released even when close reports EINTR: retrying could close another.
    if (::close(fd) != 0 && errno != EINTR) {
        return failed();
    }
    return 0;
}

std::int64_t PosixFileSystem::read(int fd, void* data, std::size_t size) {
    return retried([&] { return ::read(fd, data, size); });
}

std::int64_t PosixFileSystem::read_at(int fd, void* data, std::size_t size, std::uint64_t offset) {
    return retried([&] { return ::pread(fd, data, size, static_cast<off_t>(offset)); });
}

std::int64_t PosixFileSystem::write(int fd, const void* data, std::size_t size) {
    return retried([&] { return ::write(fd, data, size); });
}

std::int64_t PosixFileSystem::seek(int fd, std::uint64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::sync_data(int fd) {
    return ::fdatasync(fd) != 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::sync_all(int fd) {
    return ::fsync(fd) != 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::truncate(int fd, std::uint64_t size) {
    return retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
}

std::int64_t PosixFileSystem::file_stat(int fd, Metadata& out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return failed();
    }
    out = metadata_from_stat(st);
    return 0;
}

std::int64_t PosixFileSystem::path_stat(const std::string& path, bool follow_links, Metadata& out) {
    struct stat st;
    const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        return failed();
    }
    out = metadata_from_stat(st);
    return 0;
}

std::int64_t PosixFileSystem::make_dir(const std::string& path, unsigned mode) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::list_dir(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return failed();
    }
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) {
            break;
        }
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const int err = errno;
    ::closedir(dir);
    return err != 0 ? -static_cast<std::int64_t>(err) : 0;
}

std::int64_t PosixFileSystem::remove(const std::string& path) {
    return ::unlink(path.c_str()) != 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) != 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return failed();
    }
    // File systems without a no-replace rename: a hard link refuses an existing name just as
    // well, and the old name then goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return failed();
    }
    return ::unlink(from.c_str()) != 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::set_mtime(const std::string& path, std::uint64_t mtime_ns) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000ULL);
    times[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000ULL);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 ? failed() : 0;
}

std::int64_t PosixFileSystem::try_lock(int fd) {
    // A lock of the open file description: it conflicts with every other open of the file,
    // in this process too, and goes away with the last descriptor of this open.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EINVAL) {
        // Kernels without open-file-description locks: flock has the same ownership.
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
    }
    if (rc == 0) {
        return 0;
    }
    if (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK) {
        return -EWOULDBLOCK;
    }
    return failed();
}

std::int64_t PosixFileSystem::probe_lock(int fd) {
    // Asks whether a write lock could be taken; the answer names any conflicting lock of
    // another open file description, which is what try_lock takes. Querying needs no write
    // access.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_GETLK, &probe);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return probe.l_type != F_UNLCK ? 1 : 0;
    }
    if (errno != EINVAL) {
        return failed();
    }
    // Kernels without open-file-description locks, where try_lock used flock: a shared flock
    // is refused while an exclusive one is held, and is dropped at once when granted.
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        (void)::flock(fd, LOCK_UN);
        return 0;
    }
    return errno == EWOULDBLOCK ? 1 : failed();
}

std::int64_t PosixFileSystem::start_writeback(int fd, std::uint64_t offset, std::uint64_t size) {
    return ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                             SYNC_FILE_RANGE_WRITE) != 0
               ? failed()
               : 0;
}

}  // namespace qx::fs
