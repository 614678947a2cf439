/*
 * Sits between callers and an inner file system. Most calls first go through decide, which counts
 * the call against every armed fault, logs it, and picks the first due fault's errno; the call
 * then reports that errno negated, mostly without reaching the inner file system. Descriptor calls
 * are matched by the path kept in open_ between open and close, or by the path the system gives
 * for descriptors opened elsewhere. A torn write lets part of its bytes through and arms
 * fail_next_write_ so that descriptor's next write fails. One mutex guards all state, and inner
 * calls run without holding it.
 */
#include "support/fault_injecting_file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "support/fs.h"

namespace qx::fs {
namespace {

bool contains(const std::string& path, const std::string& part) {
    return path.find(part) != std::string::npos;
}

// The path the system gives for a descriptor opened before the file system was installed.
std::string path_of_descriptor(int fd) {
    // readlink does not end the text with a null, so only the n bytes it reports are used; on
    // failure the path is empty and matches only faults whose part is empty.
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::int64_t failure(int error) {
    // Injected failures come back as a negated errno value, EIO as -EIO.
    return -static_cast<std::int64_t>(error);
}

}  // namespace

void FaultInjectingFileSystem::add(Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each fault starts counting matching calls at zero when added, so a fault added later counts
    // only the calls made after it.
    faults_.push_back(ArmedFault{std::move(fault), 0});
}

void FaultInjectingFileSystem::clear_faults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
    // Pending torn-write failures go too, so no write fails after clearing; the log and the
    // injected count are kept.
    fail_next_write_.clear();
}

std::uint64_t FaultInjectingFileSystem::calls(FsOp op, std::string_view path_part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t n = 0;
    for (const Call& c : log_) {
        // Failed calls are logged as well, so they count; an empty part matches every path.
        n += c.op == op && c.path.find(path_part) != std::string::npos ? 1 : 0;
    }
    return n;
}

std::uint64_t FaultInjectingFileSystem::injected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return injected_;
}

std::vector<FaultInjectingFileSystem::Call> FaultInjectingFileSystem::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

FaultInjectingFileSystem::Verdict FaultInjectingFileSystem::decide(FsOp op, const std::string& path,
                                                                   const std::string& other_path) {
    std::lock_guard<std::mutex> lock(mutex_);
    Verdict verdict;
    // Every matching fault counts the call, even one another fault already failed, and the first
    // due fault in order of adding decides the error and the tearing.
    for (ArmedFault& armed : faults_) {
        const Fault& f = armed.fault;
        if (f.op != op || !(contains(path, f.path_part) || contains(other_path, f.path_part))) {
            continue;
        }
        ++armed.seen;
        // With nth 2 and count 3, the calls seen 2, 3 and 4 fail; seen - nth runs only once seen
        // >= nth, so it cannot wrap. An error of 0 never fails a call.
        const bool due =
            armed.seen >= f.nth && (f.count == 0 || armed.seen - f.nth < f.count) && f.error != 0;
        if (due && verdict.error == 0) {
            verdict.error = f.error;
            verdict.torn_after = f.torn_after;
        }
    }
    if (verdict.error != 0) {
        ++injected_;
    }
    // Only the first name is logged, so calls() matches a rename by its source name.
    log_.push_back(Call{op, path, verdict.error != 0});
    return verdict;
}

FaultInjectingFileSystem::OpenDescriptor FaultInjectingFileSystem::describe(int fd) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const auto it = open_.find(fd); it != open_.end()) {
            return it->second;
        }
    }
    OpenDescriptor d{path_of_descriptor(fd), false};
    Metadata m;
    // The stat goes straight to the inner file system, so it is neither counted nor failed; a
    // failed stat leaves is_dir false.
    d.is_dir = inner_.file_stat(fd, m) == 0 && m.is_dir;
    return d;
}

std::int64_t FaultInjectingFileSystem::open(const std::string& path, int flags, unsigned mode) {
    // A failed open never reaches the inner file system, so there is no descriptor to record.
    if (const Verdict v = decide(FsOp::Open, path); v.error != 0) {
        return failure(v.error);
    }
    const std::int64_t fd = inner_.open(path, flags, mode);
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // O_DIRECTORY marks the descriptor as a directory, so a later sync_all on it is decided as
        // SyncDir.
        open_[static_cast<int>(fd)] = OpenDescriptor{path, (flags & O_DIRECTORY) != 0};
        // Descriptor numbers are reused, so a pending torn-write failure left under this number
        // must not hit the new file.
        fail_next_write_.erase(static_cast<int>(fd));
    }
    return fd;
}

std::int64_t FaultInjectingFileSystem::close(int fd) {
    // Decided before open_ is emptied, since describe needs the entry to give the opened path.
    const Verdict v = decide(FsOp::Close, describe(fd).path);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(fd);
        fail_next_write_.erase(fd);
    }
    // A failed close still releases the descriptor, as the system's does.
    const std::int64_t rc = inner_.close(fd);
    return v.error != 0 ? failure(v.error) : rc;
}

std::int64_t FaultInjectingFileSystem::read(int fd, void* data, std::size_t size) {
    if (const Verdict v = decide(FsOp::Read, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.read(fd, data, size);
}

std::int64_t FaultInjectingFileSystem::read_at(int fd, void* data, std::size_t size,
                                               std::uint64_t offset) {
    if (const Verdict v = decide(FsOp::ReadAt, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.read_at(fd, data, size, offset);
}

std::int64_t FaultInjectingFileSystem::write(int fd, const void* data, std::size_t size) {
    const std::string path = describe(fd).path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A pending failure from a torn write comes first and skips decide: it counts in
        // injected() and the log but advances no fault's count.
        if (const auto it = fail_next_write_.find(fd); it != fail_next_write_.end()) {
            const int error = it->second;
            fail_next_write_.erase(it);
            ++injected_;
            log_.push_back(Call{FsOp::Write, path, true});
            return failure(error);
        }
    }
    const Verdict v = decide(FsOp::Write, path);
    if (v.error == 0) {
        return inner_.write(fd, data, size);
    }
    // Tearing needs at least one byte written and one held back, so with no torn_after, with 0, or
    // with fewer than 2 bytes the write simply fails.
    if (!v.torn_after || *v.torn_after == 0 || size < 2) {
        return failure(v.error);
    }
    // At most all but the last byte: with size 100, torn_after 40 writes 40 and torn_after 500
    // writes 99.
    const std::size_t part = *v.torn_after < size ? *v.torn_after : size - 1;
    const std::int64_t n = inner_.write(fd, data, part);
    // The next write is armed to fail only when some bytes really went through; otherwise the
    // inner result, error included, is returned as is.
    if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_next_write_[fd] = v.error;
    }
    return n;
}

std::int64_t FaultInjectingFileSystem::seek(int fd, std::uint64_t offset) {
    if (const Verdict v = decide(FsOp::Seek, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.seek(fd, offset);
}

std::int64_t FaultInjectingFileSystem::sync_data(int fd) {
    if (const Verdict v = decide(FsOp::SyncData, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.sync_data(fd);
}

std::int64_t FaultInjectingFileSystem::sync_all(int fd) {
    const OpenDescriptor d = describe(fd);
    // A sync_all on a directory descriptor is decided as SyncDir, so faults can aim at directory
    // syncs apart from file syncs.
    if (const Verdict v = decide(d.is_dir ? FsOp::SyncDir : FsOp::SyncAll, d.path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.sync_all(fd);
}

std::int64_t FaultInjectingFileSystem::truncate(int fd, std::uint64_t size) {
    if (const Verdict v = decide(FsOp::Truncate, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.truncate(fd, size);
}

std::int64_t FaultInjectingFileSystem::file_stat(int fd, Metadata& out) {
    if (const Verdict v = decide(FsOp::FileStat, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.file_stat(fd, out);
}

std::int64_t FaultInjectingFileSystem::path_stat(const std::string& path, bool follow_links,
                                                 Metadata& out) {
    if (const Verdict v = decide(FsOp::PathStat, path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.path_stat(path, follow_links, out);
}

std::int64_t FaultInjectingFileSystem::make_dir(const std::string& path, unsigned mode) {
    if (const Verdict v = decide(FsOp::MakeDir, path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.make_dir(path, mode);
}

std::int64_t FaultInjectingFileSystem::list_dir(const std::string& path,
                                                std::vector<std::string>& names) {
    if (const Verdict v = decide(FsOp::ListDir, path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.list_dir(path, names);
}

std::int64_t FaultInjectingFileSystem::remove(const std::string& path) {
    if (const Verdict v = decide(FsOp::Remove, path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.remove(path);
}

std::int64_t FaultInjectingFileSystem::rename(const std::string& from, const std::string& to) {
    if (const Verdict v = decide(FsOp::Rename, from, to); v.error != 0) {
        return failure(v.error);
    }
    return inner_.rename(from, to);
}

std::int64_t FaultInjectingFileSystem::rename_no_replace(const std::string& from,
                                                         const std::string& to) {
    if (const Verdict v = decide(FsOp::RenameNoReplace, from, to); v.error != 0) {
        return failure(v.error);
    }
    return inner_.rename_no_replace(from, to);
}

std::int64_t FaultInjectingFileSystem::set_mtime(const std::string& path, std::uint64_t mtime_ns) {
    if (const Verdict v = decide(FsOp::SetTimes, path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.set_mtime(path, mtime_ns);
}

std::int64_t FaultInjectingFileSystem::try_lock(int fd) {
    if (const Verdict v = decide(FsOp::Lock, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.try_lock(fd);
}

std::int64_t FaultInjectingFileSystem::probe_lock(int fd) {
    if (const Verdict v = decide(FsOp::ProbeLock, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.probe_lock(fd);
}

std::int64_t FaultInjectingFileSystem::start_writeback(int fd, std::uint64_t offset,
                                                       std::uint64_t size) {
    if (const Verdict v = decide(FsOp::Writeback, describe(fd).path); v.error != 0) {
        return failure(v.error);
    }
    return inner_.start_writeback(fd, offset, size);
}

}  // namespace qx::fs
