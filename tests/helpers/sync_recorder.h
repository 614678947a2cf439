// Watches every sync the file layer makes below a root while it is installed: in order, which
// file or directory, a file's size and a directory's entries at that moment. Can also make the
// syncs of chosen files fail with an errno value. One recorder at a time (the file layer keeps
// one observer).
#pragma once

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fs.h"

namespace qx_test {

class SyncRecorder final : public qx::fs::SyncObserver {
  public:
    struct Sync {
        std::string name;  // the path below the root ("" for the root itself)
        bool is_dir = false;
        std::uint64_t size = 0;         // a file's size
        std::set<std::string> entries;  // a directory's entries
    };

    explicit SyncRecorder(const std::string& root) : root_(resolved(root)) {
        qx::fs::set_sync_observer(this);
    }
    ~SyncRecorder() { qx::fs::set_sync_observer(nullptr); }
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    // Syncs of files whose path contains `part` fail with `err` from now on ("" stops it).
    void fail_files_containing(std::string part, int err) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_part_ = std::move(part);
        fail_errno_ = err;
    }

    int before_sync(int fd) noexcept override {
        try {
            return record(fd);
        } catch (...) {
            return 0;
        }
    }

    std::vector<Sync> syncs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return syncs_;
    }
    // The sizes at which the file below the root named `name` was synced, in order.
    std::vector<std::uint64_t> file_syncs(const std::string& name) const {
        std::vector<std::uint64_t> out;
        for (const Sync& s : syncs()) {
            if (!s.is_dir && s.name == name) {
                out.push_back(s.size);
            }
        }
        return out;
    }
    std::size_t dir_syncs() const {
        std::size_t n = 0;
        for (const Sync& s : syncs()) {
            n += s.is_dir ? 1 : 0;
        }
        return n;
    }
    // The largest size at which the file at `path` was synced, if it ever was.
    std::optional<std::uint64_t> synced_size(const std::string& path) const {
        const std::string name = below_root(resolved(path));
        std::optional<std::uint64_t> largest;
        for (const Sync& s : syncs()) {
            if (!s.is_dir && s.name == name) {
                largest = std::max(largest.value_or(0), s.size);
            }
        }
        return largest;
    }
    // Whether some sync of directory `dir` happened while it held `name`.
    bool dir_synced_with(const std::string& dir, const std::string& name) const {
        const std::string dir_name = below_root(resolved(dir));
        for (const Sync& s : syncs()) {
            if (s.is_dir && s.name == dir_name && s.entries.count(name) > 0) {
                return true;
            }
        }
        return false;
    }

  private:
    static std::string resolved(const std::string& path) {
        char buf[PATH_MAX];
        return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
    }

    std::string below_root(const std::string& path) const {
        std::string name =
            path.compare(0, root_.size(), root_) == 0 ? path.substr(root_.size()) : path;
        if (!name.empty() && name.front() == '/') {
            name.erase(0, 1);
        }
        return name;
    }

    int record(int fd) {
        char buf[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        if (n <= 0) {
            return 0;
        }
        const std::string path(buf, static_cast<std::size_t>(n));
        if (path.compare(0, root_.size(), root_) != 0) {
            return 0;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            return 0;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const bool is_dir = S_ISDIR(st.st_mode);
        if (!is_dir && !fail_part_.empty() && path.find(fail_part_) != std::string::npos) {
            return fail_errno_;
        }
        Sync sync{below_root(path), is_dir, static_cast<std::uint64_t>(st.st_size), {}};
        if (is_dir) {
            if (DIR* d = ::opendir(path.c_str())) {
                while (const dirent* e = ::readdir(d)) {
                    sync.entries.insert(e->d_name);
                }
                ::closedir(d);
            }
        }
        syncs_.push_back(std::move(sync));
        return 0;
    }

    std::string root_;
    mutable std::mutex mutex_;
    std::vector<Sync> syncs_;
    std::string fail_part_;
    int fail_errno_ = 0;
};

}  // namespace qx_test
