// The input files of one replay, read through a fixed number of open descriptors.
//
// A store may hold thousands of files, more than a process may keep open (a common limit is
// 1,024, some systems set 256), and the engine needs descriptors of its own. So an input file
// is open only while it is being read: a PooledFile remembers its path, which file it is and
// how far it was read, and opens itself again when it is read next. The FilePool keeps at most
// its capacity of them open (with the logs of replay/wal_input.h, which take part the same
// way); opening one more closes the one read longest ago, which reopens and seeks back to
// where it was when its turn comes. A file removed, replaced or cut short since it was checked
// is an error naming it, never data of another file.
//
// Only one thread (the one reading the streams) uses a pool and its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/fs.h"

namespace replay {

// Descriptors the input files of one replay keep open at most.
inline constexpr std::size_t kOpenInputFiles = 32;

class PoolMember;

class FilePool {
  public:
    FilePool() : FilePool(kOpenInputFiles) {}
    explicit FilePool(std::size_t capacity) : capacity_(capacity) {}
    FilePool(const FilePool&) = delete;
    FilePool& operator=(const FilePool&) = delete;

    // Descriptors open at the moment.
    std::size_t open_files() const noexcept { return open_.size(); }

  private:
    friend class PoolMember;
    // Closes the descriptor read longest ago when the pool is full.
    void make_room();
    void remove(PoolMember* member) noexcept;

    std::size_t capacity_;
    std::vector<PoolMember*> open_;  // few: a linear search finds the one to close
    std::uint64_t clock_ = 0;        // counts reads, to tell which was read longest ago
};

// A reader that holds one descriptor of a pool while it reads and can give it back at any
// time between two reads, to open it again later where it stopped.
class PoolMember {
  public:
    PoolMember(const PoolMember&) = delete;
    PoolMember& operator=(const PoolMember&) = delete;

  protected:
    explicit PoolMember(FilePool& pool) : pool_(pool) {}
    ~PoolMember() { pool_.remove(this); }

    // Before a read that may open the descriptor: makes room for it when it is not open.
    void before_read();
    // After the read: whether the descriptor is open now.
    void after_read(bool open);
    // Closes the descriptor; the pool calls it to make room for another one.
    virtual void release() noexcept = 0;

  private:
    friend class FilePool;
    FilePool& pool_;
    bool in_pool_ = false;
    std::uint64_t last_read_ = 0;  // the pool's clock at the last read
};

// Which file a path named when it was checked, and its size then.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};

// Opens `path` to see that it can be read, tells which file it is, and closes it again.
// The error is "cannot open <path>: <reason>".
qx::fs::Result<FileIdentity> check_input_file(const std::string& path);

// One checked input file, read front to back through `pool`.
class PooledFile final : private PoolMember {
  public:
    PooledFile(FilePool& pool, std::string path, const FileIdentity& identity)
        : PoolMember(pool), path_(std::move(path)), identity_(identity) {}

    // Reads up to `size` bytes from where the last read ended, (re)opening the file when it is
    // closed; 0 at its end. The error says what went wrong without the path.
    qx::fs::Result<std::size_t> read_some(void* data, std::size_t size);
    // Gives the descriptor back (at the end of the file); a later read opens it again.
    void close() noexcept;

    const std::string& path() const noexcept { return path_; }

  private:
    void release() noexcept override { close(); }
    qx::fs::Status reopen();

    std::string path_;
    FileIdentity identity_;
    qx::fs::File file_;
    std::uint64_t offset_ = 0;  // bytes read so far
};

}  // namespace replay
