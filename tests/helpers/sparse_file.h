// Files far longer than the disk space they take: ftruncate past the written bytes leaves a hole
// that reads as zeros. Tests use them to hand readers files of any apparent length, and check
// with the process's peak resident memory that a reader did not take memory by the length.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace qx_test {

inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Sets the length of the file at `path` to `size` bytes, creating it when missing; the bytes
// already written stay. false when the file system refuses that length (the test then skips).
inline bool make_sparse(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return ok;
}

// The most resident memory the process has held so far, in bytes.
inline std::uint64_t peak_rss_bytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace qx_test
