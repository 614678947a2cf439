// A file system for tests: it passes every call on to another file system (the real one by
// default) and fails the calls its faults choose, by kind of call, by path and by count, with a
// chosen errno value. A failing write can also be torn: part of its bytes reach the file and
// are reported written, and the next write of that descriptor fails, as when a disk fills up in
// the middle of a record.
//
// Install it with a ScopedFileSystem (support/file_system.h):
//
//   FaultInjectingFileSystem faults;
//   faults.add(Fault::on(FsOp::Rename, "manifest").with(EIO));
//   ScopedFileSystem installed(faults);
//
// Calls on a descriptor are matched against the path it was opened with (when it was opened
// before the installation, the path the system gives for it). A rename matches when either
// name contains the part. Every call made while it is installed is also counted, so that a
// test can first run a scenario without faults, learn how many calls of a kind it makes, and
// then fail each of them in turn.
//
// Safe to use from several threads at once.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/file_system.h"
#include "support/posix_file_system.h"

namespace qx::fs {

// Which calls to fail and how, built as Fault::on(FsOp::Write, ".qxwal").at(2).with(ENOSPC).
struct Fault {
    FsOp op = FsOp::Write;
    // Only calls on a path containing this text count ("" for every path).
    std::string path_part;
    // The first counted call to fail (1 for the first), and how many in a row fail from there
    // (0: every one from then on).
    std::uint64_t nth = 1;
    std::uint64_t count = 1;
    int error = EIO;
    // Writes only: the failing write writes this many of its bytes (at most all but the last
    // one) and reports them written; the next write of the same descriptor fails with `error`.
    std::optional<std::size_t> torn_after;

    static Fault on(FsOp op, std::string path_part = {}) {
        Fault f;
        f.op = op;
        f.path_part = std::move(path_part);
        return f;
    }
    Fault& at(std::uint64_t n) {
        nth = n;
        return *this;
    }
    Fault& repeat(std::uint64_t n) {
        count = n;
        return *this;
    }
    Fault& with(int err) {
        error = err;
        return *this;
    }
    Fault& torn(std::size_t bytes) {
        torn_after = bytes;
        return *this;
    }
};

class FaultInjectingFileSystem final : public FileSystem {
  public:
    // One call as it was made: its kind, its path (the first name of a rename) and whether a
    // fault failed it.
    struct Call {
        FsOp op;
        std::string path;
        bool failed = false;
    };

    explicit FaultInjectingFileSystem(FileSystem& inner = posix_file_system()) : inner_(inner) {}

    void add(Fault fault);
    // Removes every fault; the calls made stay counted.
    void clear_faults();
    // Calls of kind `op` on a path containing `path_part` made so far, failed ones included.
    std::uint64_t calls(FsOp op, std::string_view path_part = {}) const;
    // Calls a fault has failed so far.
    std::uint64_t injected() const;
    std::vector<Call> log() const;

    std::int64_t open(const std::string& path, int flags, unsigned mode) override;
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
    std::int64_t list_dir(const std::string& path, std::vector<std::string>& names) override;
    std::int64_t remove(const std::string& path) override;
    std::int64_t rename(const std::string& from, const std::string& to) override;
    std::int64_t rename_no_replace(const std::string& from, const std::string& to) override;
    std::int64_t set_mtime(const std::string& path, std::uint64_t mtime_ns) override;
    std::int64_t try_lock(int fd) override;
    std::int64_t probe_lock(int fd) override;
    std::int64_t start_writeback(int fd, std::uint64_t offset, std::uint64_t size) override;

  private:
    struct ArmedFault {
        Fault fault;
        std::uint64_t seen = 0;
    };
    struct OpenDescriptor {
        std::string path;
        bool is_dir = false;
    };
    // What a fault decided for one call.
    struct Verdict {
        int error = 0;  // 0: let the call run
        std::optional<std::size_t> torn_after;
    };

    // Counts the call and returns the fault's verdict on it.
    Verdict decide(FsOp op, const std::string& path, const std::string& other_path = {});
    OpenDescriptor describe(int fd);

    FileSystem& inner_;
    mutable std::mutex mutex_;
    std::vector<ArmedFault> faults_;
    std::vector<Call> log_;
    std::map<int, OpenDescriptor> open_;
    std::map<int, int> fail_next_write_;  // descriptor -> errno, after a torn write
    std::uint64_t injected_ = 0;
};

}  // namespace qx::fs
