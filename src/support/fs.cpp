/*
 * Turns the installed file system's raw calls into Result and Status values: a negative return
 * becomes an Error carrying the errno message and number. File owns one descriptor and closes it
 * when destroyed or overwritten. It builds whole-buffer writes, reads to end, syncs and size
 * queries on the primitive calls. The free functions do the same for paths, directories, atomic
 * file replacement and lock files. Each file or directory sync first asks an optional
 * SyncObserver, which can fail it with its own errno before the file system is called.
 */
#include "support/fs.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/file_system.h"

namespace qx::fs {

std::string errno_text(int err) {
    char buf[256];
    // GNU strerror_r returns the message pointer (which may or may not be buf).
    const char* msg = strerror_r(err, buf, sizeof buf);
    // The text is the message followed by " (os error N)", with N the errno number.
    return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

namespace {

Error error_of(std::int64_t rc) {
    // rc is a negated errno, as every FileSystem call returns on failure.
    return errno_text(static_cast<int>(-rc));
}

std::atomic<SyncObserver*> g_sync_observer{nullptr};

// The errno an installed observer injects for this sync, or 0 to let it run.
int observed_sync(int fd) noexcept {
    SyncObserver* observer = g_sync_observer.load(std::memory_order_acquire);
    // Acquire pairs with the release store in set_sync_observer, so an observer installed on
    // another thread is seen fully built.
    return observer == nullptr ? 0 : observer->before_sync(fd);
}

}  // namespace

void set_sync_observer(SyncObserver* observer) noexcept {
    g_sync_observer.store(observer, std::memory_order_release);
}

File::~File() {
    // A failed close here is dropped. Callers that need its result use close(), which leaves fd_
    // at -1 so this does nothing.
    if (fd_ >= 0) {
        (void)file_system().close(fd_);
    }
}

File::File(File&& other) noexcept : fd_(other.fd_) {
    // -1 marks the moved-from File as owning nothing, so its destructor closes nothing.
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    // Without this check, self-assignment would close the descriptor it keeps.
    if (this != &other) {
        if (fd_ >= 0) {
            (void)file_system().close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Result<File> File::opened(std::int64_t rc) {
    if (rc < 0) {
        return Unexpected(error_of(rc));
    }
    return File(static_cast<int>(rc));
}

Result<File> File::open_append(const std::string& path) {
    return opened(file_system().open(path, O_WRONLY | O_APPEND | O_CREAT, 0644));
}

Result<File> File::create_new(const std::string& path) {
    // O_EXCL makes the open fail with EEXIST when the path exists. The mode 0644 matters only when
    // a file is created.
    return opened(file_system().open(path, O_WRONLY | O_CREAT | O_EXCL, 0644));
}

Result<File> File::create_truncate(const std::string& path) {
    return opened(file_system().open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
}

Result<File> File::open_read(const std::string& path) {
    return opened(file_system().open(path, O_RDONLY, 0644));
}

Status File::write_all(std::string_view bytes) {
    return write_all(bytes.data(), bytes.size());
}

Status File::write_all(const void* data, std::size_t size) {
    std::size_t written = 0;
    return write_counted(data, size, written);
}

Status File::write_counted(const void* data, std::size_t size, std::size_t& written) {
    const char* p = static_cast<const char*>(data);
    FileSystem& fs = file_system();
    // write may take fewer bytes than asked, so this loops. `written` counts on from the caller's
    // value and keeps its count when a write fails.
    while (written < size) {
        const std::int64_t n = fs.write(fd_, p + written, size - written);
        if (n < 0) {
            return Unexpected(error_of(n));
        }
        if (n == 0) {
            // A write of 0 bytes for a nonzero request would loop forever, so it is reported as
            // EIO.
            return Unexpected(errno_text(EIO));
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

Status File::append_whole(std::string_view bytes) {
    std::size_t written = 0;
    Status w = write_counted(bytes.data(), bytes.size(), written);
    // Example: a 1000-byte file, 100 bytes asked, 60 written, then ENOSPC. The file at 1060 bytes
    // is cut back to 1000.
    if (!w && written > 0) {
        // Only this descriptor appends to the file, so its last `written` bytes are the part
        // of `bytes` that got there: cut them off again.
        if (Result<std::uint64_t> now = size(); now && *now >= written) {
            (void)set_len(*now - written);
        }
    }
    return w;
}

Result<std::size_t> File::read_some(void* data, std::size_t size) {
    const std::int64_t n = file_system().read(fd_, data, size);
    if (n < 0) {
        return Unexpected(error_of(n));
    }
    return static_cast<std::size_t>(n);
}

Status File::seek(std::uint64_t offset) {
    if (const std::int64_t rc = file_system().seek(fd_, offset); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Result<std::string> File::read_to_end() {
    // Sized from the file's length, so a file that does not grow meanwhile is read straight
    // into place; more is appended if it did grow.
    std::string out;
    // A size of 2^40 or more, or one that cannot be read, starts the string empty, and it grows in
    // 64 KiB steps.
    if (Result<std::uint64_t> size = this->size(); size && *size < (std::uint64_t{1} << 40)) {
        out.resize(static_cast<std::size_t>(*size));
    }
    std::size_t filled = 0;
    for (;;) {
        // There is always room for one more read. After exactly the expected length, a read must
        // return 0 to prove the end.
        if (filled == out.size()) {
            out.resize(out.size() + 65536);
        }
        Result<std::size_t> n = read_some(out.data() + filled, out.size() - filled);
        if (!n) {
            return Unexpected(n.error());
        }
        if (*n == 0) {
            out.resize(filled);
            return out;
        }
        filled += *n;
    }
}

Result<std::size_t> File::read_at(std::uint64_t offset, void* data, std::size_t size) const {
    const std::int64_t n = file_system().read_at(fd_, data, size, offset);
    if (n < 0) {
        return Unexpected(error_of(n));
    }
    return static_cast<std::size_t>(n);
}

Status File::sync_data() {
    // An injected errno fails the sync without calling the file system.
    if (const int injected = observed_sync(fd_); injected != 0) {
        return Unexpected(errno_text(injected));
    }
    if (const std::int64_t rc = file_system().sync_data(fd_); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Status File::sync_all() {
    if (const int injected = observed_sync(fd_); injected != 0) {
        return Unexpected(errno_text(injected));
    }
    if (const std::int64_t rc = file_system().sync_all(fd_); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Status File::set_len(std::uint64_t size) {
    if (const std::int64_t rc = file_system().truncate(fd_, size); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

// The result is dropped, since starting write-back is only advice.
void File::start_writeback(std::uint64_t offset, std::uint64_t size) {
    (void)file_system().start_writeback(fd_, offset, size);
}

Result<std::uint64_t> File::size() const {
    Metadata m;
    if (const std::int64_t rc = file_system().file_stat(fd_, m); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return m.size;
}

Status File::close() {
    if (fd_ < 0) {
        return {};
    }
    const int fd = fd_;
    // fd_ is cleared before the call, so a failed close is never repeated by the destructor.
    fd_ = -1;
    if (const std::int64_t rc = file_system().close(fd); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Status create_dir_all(const std::string& path) {
    if (path.empty()) {
        return Unexpected(errno_text(ENOENT));
    }
    FileSystem& fs = file_system();
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Each '/' after the first character ends a prefix to make, and the last pass (npos) takes
        // the whole path: "a/b/c" makes "a", "a/b", "a/b/c". For "/x" the search starts at 1, so
        // the root alone is never made.
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty()) {
            continue;
        }
        // EEXIST is accepted whatever kind of entry exists. The metadata check below catches a
        // path that exists but is not a directory.
        if (const std::int64_t rc = fs.make_dir(prefix, 0755); rc < 0 && rc != -EEXIST) {
            return Unexpected(error_of(rc));
        }
    }
    Result<Metadata> m = metadata(path);
    if (!m) {
        return Unexpected(std::move(m.error()));
    }
    if (!m->is_dir) {
        return Unexpected(errno_text(ENOTDIR));
    }
    return {};
}

Status create_dir_all_synced(const std::string& path) {
    if (path.empty()) {
        return Unexpected(errno_text(ENOENT));
    }
    FileSystem& fs = file_system();
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        // A prefix ending in '/' comes from a doubled slash and names the directory the previous
        // pass handled.
        if (prefix.empty() || prefix.back() == '/') {
            continue;
        }
        if (const std::int64_t rc = fs.make_dir(prefix, 0755); rc == 0) {
            // Only a directory this call created has its parent synced, which makes the new entry
            // durable. Existing directories cost no sync.
            if (Status s = sync_dir(parent_dir(prefix)); !s) {
                return s;
            }
        } else if (rc != -EEXIST) {
            return Unexpected(error_of(rc));
        }
    }
    // This pass finds every prefix present and checks that the whole path is a directory.
    return create_dir_all(path);
}

bool exists(const std::string& path) {
    Metadata m;
    // Any stat failure, not only ENOENT, counts as absent.
    return file_system().path_stat(path, true, m) == 0;
}

Result<Metadata> File::metadata() const {
    Metadata m;
    if (const std::int64_t rc = file_system().file_stat(fd_, m); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return m;
}

Result<Metadata> metadata(const std::string& path) {
    Metadata m;
    if (const std::int64_t rc = file_system().path_stat(path, true, m); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return m;
}

Result<Metadata> symlink_metadata(const std::string& path) {
    Metadata m;
    if (const std::int64_t rc = file_system().path_stat(path, false, m); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return m;
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
    FileSystem& fs = file_system();
    std::vector<std::string> names;
    if (const std::int64_t rc = fs.list_dir(path, names); rc < 0) {
        return Unexpected(error_of(rc));
    }
    // Sorted, so callers see a fixed order whatever order the directory yields.
    std::sort(names.begin(), names.end());
    std::vector<DirEntry> out;
    out.reserve(names.size());
    for (std::string& name : names) {
        DirEntry entry{std::move(name), false, false};
        Metadata m;
        // Links are followed, so an entry that cannot be stated (a dangling symlink, say) keeps
        // both flags false instead of failing the listing.
        if (fs.path_stat(join(path, entry.name), true, m) == 0) {
            entry.is_file = m.is_file;
            entry.is_dir = m.is_dir;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

Status remove_file(const std::string& path) {
    if (const std::int64_t rc = file_system().remove(path); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Status rename_path(const std::string& from, const std::string& to) {
    if (const std::int64_t rc = file_system().rename(from, to); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Result<bool> rename_no_replace(const std::string& from, const std::string& to) {
    const std::int64_t rc = file_system().rename_no_replace(from, to);
    // An existing target is an expected answer, false, and not an error.
    if (rc == -EEXIST) {
        return false;
    }
    if (rc < 0) {
        return Unexpected(error_of(rc));
    }
    return true;
}

Status sync_dir(const std::string& path) {
    FileSystem& fs = file_system();
    // A directory is synced through a descriptor opened just for that and closed whatever the
    // result.
    const std::int64_t fd = fs.open(path, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) {
        return Unexpected(error_of(fd));
    }
    const int injected = observed_sync(static_cast<int>(fd));
    const std::int64_t rc = injected != 0 ? -injected : fs.sync_all(static_cast<int>(fd));
    (void)fs.close(static_cast<int>(fd));
    if (rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Status set_mtime(const std::string& path, std::uint64_t mtime_ns) {
    if (const std::int64_t rc = file_system().set_mtime(path, mtime_ns); rc < 0) {
        return Unexpected(error_of(rc));
    }
    return {};
}

Result<std::string> read_file(const std::string& path) {
    Result<File> f = File::open_read(path);
    if (!f) {
        return Unexpected(f.error());
    }
    return f->read_to_end();
}

void WholeFileReader::reserve(std::size_t size) {
    if (size <= capacity_) {
        return;
    }
    // Growth is at least half the old capacity. Example: capacity 1000 and a request of 1200
    // allocate 1500.
    const std::size_t grown = capacity_ + capacity_ / 2;
    const std::size_t capacity = size > grown ? size : grown;
    // The old contents are not kept. read() moves them aside first when it still needs them.
    data_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    capacity_ = capacity;
}

Result<std::span<const std::uint8_t>> WholeFileReader::read(const std::string& path) {
    Result<File> f = File::open_read(path);
    if (!f) {
        return Unexpected(f.error());
    }
    Result<std::uint64_t> size = f->size();
    if (!size) {
        return Unexpected(size.error());
    }
    // One byte beyond the expected length shows at once whether the file has grown.
    std::size_t want = static_cast<std::size_t>(*size) + 1;
    std::size_t filled = 0;
    for (;;) {
        // Reallocates when the buffer is full or cannot hold the expected length plus one.
        if (filled == capacity_ || want > capacity_) {
            // Keep what was read so far when the file turns out longer than it was.
            std::unique_ptr<std::uint8_t[]> old = std::move(data_);
            const std::size_t old_capacity = capacity_;
            // With capacity_ at 0, reserve allocates exactly the size asked instead of one and a
            // half times the old capacity.
            capacity_ = 0;
            reserve(want > old_capacity ? want : old_capacity + 1);
            if (filled > 0) {
                std::memcpy(data_.get(), old.get(), filled);
            }
        }
        Result<std::size_t> n = f->read_some(data_.get() + filled, capacity_ - filled);
        if (!n) {
            return Unexpected(n.error());
        }
        if (*n == 0) {
            // The span points into this reader's buffer, so its bytes hold only until the next
            // read.
            return std::span<const std::uint8_t>(data_.get(), filled);
        }
        filled += *n;
        // Example: a file stated at 10 bytes gives want 11. A read returns 10, want stays 11, the
        // next read returns 0, and 10 bytes come back.
        want = filled + 1;
    }
}

Status append_to_file(const std::string& path, std::string_view bytes) {
    Result<File> f = File::open_append(path);
    if (!f) {
        return Unexpected(f.error());
    }
    Status w = f->write_all(bytes);
    if (!w) {
        return w;
    }
    // An error from close is reported here, where the destructor would drop it.
    return f->close();
}

Status write_file_atomic(const std::string& path, std::string_view bytes, bool sync) {
    // The temporary sits beside the target, and one rename replaces the target, so a reader sees
    // the old bytes or the new ones, never a mix.
    const std::string tmp = path + ".tmp";
    {
        Result<File> f = File::create_truncate(tmp);
        if (!f) {
            return Unexpected(f.error());
        }
        Status w = f->write_all(bytes);
        if (w && sync) {
            // Data is synced before the rename, so the target's name never points at bytes not yet
            // on disk.
            w = f->sync_data();
        }
        if (w) {
            w = f->close();
        }
        // On any failure the temporary is removed and the target is left as it was.
        if (!w) {
            (void)remove_file(tmp);
            return w;
        }
    }
    Status r = rename_path(tmp, path);
    if (!r) {
        (void)remove_file(tmp);
        return r;
    }
    if (sync) {
        // Syncing the parent directory makes the rename itself durable.
        return sync_dir(parent_dir(path));
    }
    return {};
}

Result<std::optional<FileLock>> FileLock::try_exclusive(const std::string& path) {
    // O_NOFOLLOW keeps a symlink at the lock's name from redirecting the open.
    Result<File> file = File::opened(file_system().open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644));
    if (!file) {
        return Unexpected(std::move(file.error()));
    }
    const std::int64_t rc = file_system().try_lock(file->fd());
    if (rc == 0) {
        // The descriptor moves into the FileLock, so the lock lasts as long as it keeps the file
        // open.
        return std::optional<FileLock>(FileLock(std::move(*file)));
    }
    // A lock held elsewhere yields an empty optional, not an error.
    if (rc == -EWOULDBLOCK) {
        return std::optional<FileLock>();
    }
    return Unexpected(error_of(rc));
}

Result<bool> FileLock::is_held(const std::string& path) {
    // Non-blocking, so that a FIFO under the lock's name cannot hold the open up.
    const std::int64_t fd = file_system().open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    // No file at the path means no one holds the lock.
    if (fd == -ENOENT) {
        return false;
    }
    Result<File> file = File::opened(fd);
    if (!file) {
        return Unexpected(std::move(file.error()));
    }
    const std::int64_t rc = file_system().probe_lock(file->fd());
    if (rc < 0) {
        return Unexpected(error_of(rc));
    }
    return rc != 0;
}

std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // A separator is added only after a nonempty dir, and leading slashes of name are then
    // skipped. So join("a", "/b") is "a/b", while join("", "/b") keeps "/b".
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == '/' && !out.empty()) {
        ++skip;
    }
    out.append(name.substr(skip));
    return out;
}

std::string parent_dir(std::string_view path) {
    const std::size_t pos = path.rfind('/');
    if (pos == std::string_view::npos) {
        // A bare name belongs to the current directory: parent_dir("x") is ".", parent_dir("/x")
        // is "/", and "a/b/c" gives "a/b".
        return ".";
    }
    if (pos == 0) {
        return "/";
    }
    return std::string(path.substr(0, pos));
}

}  // namespace qx::fs
