/*
 * Keeps the pool's list of open members and its read clock in step with each PooledFile's
 * descriptor. Every read calls before_read, which closes the member read longest ago when a closed
 * member is about to open into a full pool, then stamps the reader with the next clock value.
 * after_read then adds the member to the list or takes it out, according to whether its descriptor
 * is open. A closed PooledFile reopens by path, checks that it is still the same file and not
 * shorter than what was read, and seeks to its saved offset.
 */
#include "replay/file_pool.h"

#include <algorithm>

namespace replay {

void FilePool::make_room() {
    // Room is made only at capacity: with capacity 32 and 32 open, one is closed so the new one
    // brings the count back to 32.
    if (open_.size() < capacity_ || open_.empty()) {
        return;
    }
    const auto oldest = std::min_element(
        open_.begin(), open_.end(),
        [](const PoolMember* a, const PoolMember* b) { return a->last_read_ < b->last_read_; });
    PoolMember* member = *oldest;
    // release closes the file, whose after_read(false) already takes it out of the list; the
    // remove below then stops at the in_pool_ check.
    member->release();
    remove(member);
}

void FilePool::remove(PoolMember* member) noexcept {
    if (!member->in_pool_) {
        return;
    }
    member->in_pool_ = false;
    const auto it = std::find(open_.begin(), open_.end(), member);
    if (it != open_.end()) {
        *it = open_.back();
        open_.pop_back();
    }
}

void PoolMember::before_read() {
    if (!in_pool_) {
        pool_.make_room();
    }
    // Stamped on every read, open or not, so a file read often never becomes the one closed.
    last_read_ = ++pool_.clock_;
}

void PoolMember::after_read(bool open) {
    if (open && !in_pool_) {
        in_pool_ = true;
        pool_.open_.push_back(this);
    } else if (!open) {
        pool_.remove(this);
    }
}

qx::fs::Result<FileIdentity> check_input_file(const std::string& path) {
    qx::fs::Result<qx::fs::File> file = qx::fs::File::open_read(path);
    if (!file) {
        return qx::Unexpected("cannot open " + path + ": " + file.error());
    }
    qx::fs::Result<qx::fs::Metadata> meta = file->metadata();
    if (!meta) {
        return qx::Unexpected("cannot open " + path + ": " + meta.error());
    }
    return FileIdentity{meta->device, meta->inode, meta->size};
}

void PooledFile::close() noexcept {
    file_ = qx::fs::File();
    after_read(false);
}

qx::fs::Status PooledFile::reopen() {
    qx::fs::Result<qx::fs::File> file = qx::fs::File::open_read(path_);
    if (!file) {
        return qx::Unexpected("it can no longer be opened: " + file.error());
    }
    qx::fs::Result<qx::fs::Metadata> meta = file->metadata();
    if (!meta) {
        return qx::Unexpected(meta.error());
    }
    // Another file at the path, or this one cut short, would hand out rows that are not the
    // continuation of those already read.
    if (meta->device != identity_.device || meta->inode != identity_.inode) {
        return qx::Unexpected(std::string("it was replaced by another file since it was opened"));
    }
    // A size equal to the offset is allowed: the file is at its end and the next read gives 0.
    if (meta->size < offset_) {
        return qx::Unexpected("it was cut to " + std::to_string(meta->size) +
                              " bytes since it was opened, after " + std::to_string(offset_) +
                              " bytes of it were read");
    }
    if (offset_ > 0) {
        if (qx::fs::Status moved = file->seek(offset_); !moved) {
            return moved;
        }
    }
    file_ = std::move(*file);
    return {};
}

qx::fs::Result<std::size_t> PooledFile::read_some(void* data, std::size_t size) {
    before_read();
    if (!file_.is_open()) {
        // The room was made in before_read; a failed reopen skips after_read, so the member stays
        // out of the list.
        if (qx::fs::Status opened = reopen(); !opened) {
            return qx::Unexpected(opened.error());
        }
    }
    after_read(true);
    qx::fs::Result<std::size_t> got = file_.read_some(data, size);
    if (got) {
        // Only bytes actually read advance the offset, so a failed read resumes at the same place.
        offset_ += *got;
    }
    return got;
}

}  // namespace replay
