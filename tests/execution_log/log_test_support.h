// Helpers shared by the order-manager log tests: scratch directories, records to write, logs
// written through WalLogWriter, hand-made segment files (which tests then break on purpose),
// and a recorder of the syncs the file layer makes.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "execution_core/wal_test_records.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_payload.h"
#include "execution_log/wal_segments.h"
#include "helpers/scratch_dir.h"
#include "support/fs.h"

namespace qx_test {

// One record to append: its kind and payload bytes.
struct LogRecord {
    std::uint16_t kind = 7;
    Bytes payload;
};

// A record of kind 7, whose payload readers do not decode: any bytes will do.
inline LogRecord note_record(std::string_view text) {
    return {7, Bytes(text.begin(), text.end())};
}

// `count` kind-7 records whose payloads are `payload_len` bytes ("note-<i>" padded with '.').
inline std::vector<LogRecord> note_records(std::size_t count, std::size_t payload_len = 20) {
    std::vector<LogRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = "note-" + std::to_string(i);
        text.resize(payload_len, '.');
        out.push_back(note_record(text));
    }
    return out;
}

// A command record (kind 1) holding the canonical encoding of `command`.
inline LogRecord command_record(const qx::exec::WalCommand& command) {
    LogRecord r{1, {}};
    qx::exec::encode_wal_command(command, r.payload);
    return r;
}

// An event record (kind 4) holding the canonical encoding of `event`.
inline LogRecord event_record(const qx::exec::ExecutionEvent& event) {
    LogRecord r{4, {}};
    qx::exec::encode_event_payload(event, r.payload);
    return r;
}

// Appends `records` to the log at `root` through a WalLogWriter opened with `options`, closes
// it, and returns the sequences the records got. A failure is reported to the running test
// and ends the writing; the sequences written so far are returned.
inline std::vector<qx::exec::WalSequence> write_log(
    const std::string& root, const std::vector<LogRecord>& records,
    qx::exec::WalLogWriterOptions options = {qx::exec::WalSyncPolicy::Never}) {
    std::vector<qx::exec::WalSequence> sequences;
    auto writer = qx::exec::WalLogWriter::open(root, options);
    if (!writer) {
        ADD_FAILURE() << "open " << root << ": " << qx::exec::log_message(writer.error());
        return sequences;
    }
    for (const LogRecord& r : records) {
        auto seq = writer->append(r.kind, r.payload);
        if (!seq) {
            ADD_FAILURE() << "append: " << qx::exec::log_message(seq.error());
            break;
        }
        sequences.push_back(*seq);
    }
    if (auto closed = writer->close(); !closed) {
        ADD_FAILURE() << "close: " << qx::exec::log_message(closed.error());
    }
    return sequences;
}

// Raw records for hand-made segments: kind-8 records with sequences first..first+count-1,
// the first linked to `link`. Returns the bytes; `link` becomes the last header checksum.
inline Bytes chained_records(qx::exec::WalSequence first, std::size_t count,
                             std::uint64_t& link, std::string_view payload = "rec") {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        link = append_record(out, {.kind = 8,
                                   .sequence = first + i,
                                   .payload = payload,
                                   .prev_header_checksum = link});
    }
    return out;
}

inline void write_file_bytes(const std::string& path, const Bytes& bytes) {
    auto f = qx::fs::File::create_truncate(path);
    ASSERT_TRUE(f) << path << ": " << f.error();
    ASSERT_TRUE(f->write_all(bytes.data(), bytes.size()));
}

inline Bytes read_file_bytes(const std::string& path) {
    auto s = qx::fs::read_file(path);
    return s ? Bytes(s->begin(), s->end()) : Bytes{};
}

// Writes `bytes` as segment `id` of `root` under its canonical name.
inline void write_segment(const std::string& root, qx::exec::WalSegmentId id, const Bytes& bytes) {
    write_file_bytes(qx::exec::segment_path(root, id), bytes);
}

inline std::uint64_t file_size(const std::string& path) {
    auto m = qx::fs::metadata(path);
    return m ? m->size : 0;
}

// Records every sync the file layer makes below a root while installed: which file or directory
// and, for a file, its size at that moment. Syncs of files whose name contains a chosen text can
// be made to fail with an errno value instead. One recorder at a time.
class LogSyncRecorder final : public qx::fs::SyncObserver {
  public:
    struct Sync {
        std::string name;  // the path below the root ("" for the root itself)
        bool is_dir = false;
        std::uint64_t size = 0;
    };

    explicit LogSyncRecorder(const std::string& root) : root_(resolved(root)) {
        qx::fs::set_sync_observer(this);
    }
    ~LogSyncRecorder() { qx::fs::set_sync_observer(nullptr); }
    LogSyncRecorder(const LogSyncRecorder&) = delete;
    LogSyncRecorder& operator=(const LogSyncRecorder&) = delete;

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

  private:
    static std::string resolved(const std::string& path) {
        char buf[PATH_MAX];
        return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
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
        std::string name = path.substr(root_.size());
        if (!name.empty() && name.front() == '/') {
            name.erase(0, 1);
        }
        syncs_.push_back({std::move(name), is_dir, static_cast<std::uint64_t>(st.st_size)});
        return 0;
    }

    std::string root_;
    mutable std::mutex mutex_;
    std::vector<Sync> syncs_;
    std::string fail_part_;
    int fail_errno_ = 0;
};

}  // namespace qx_test
