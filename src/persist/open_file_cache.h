// A bounded set of files kept open for appending, keyed by path. When it is full, the least
// recently used file is closed to make room, so the number of descriptors never exceeds the
// capacity however many files are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "support/fs.h"

namespace qx::persist {

struct OpenFile {
    fs::File file;
    // The file the descriptor was opened on, to notice when the path names another file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Whether the file is one of the stream files that retention counts.
    bool counted = false;
};

class OpenFileCache {
  public:
    explicit OpenFileCache(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    OpenFileCache(const OpenFileCache&) = delete;
    OpenFileCache& operator=(const OpenFileCache&) = delete;

    // The open file for `path`, now the most recently used, or nullptr.
    OpenFile* find(const std::string& path);
    // Keeps `file` open under `path` (closing the least recently used file when full).
    OpenFile& insert(const std::string& path, OpenFile file);
    // Closes the file kept for `path`, if any.
    void erase(const std::string& path);

    std::size_t size() const noexcept { return by_path_.size(); }
    std::size_t capacity() const noexcept { return capacity_; }

  private:
    using Entry = std::pair<std::string, OpenFile>;
    std::size_t capacity_;
    std::list<Entry> recent_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> by_path_;
};

}  // namespace qx::persist
