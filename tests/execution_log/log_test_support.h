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
#include "helpers/sync_recorder.h"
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
inline std::vector<qx::exec::WalSequence> write_log(const std::string& root,
                                                    const std::vector<LogRecord>& records,
                                                    qx::exec::WalLogWriterOptions options = {
                                                        qx::SyncMode::Never}) {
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
inline Bytes chained_records(qx::exec::WalSequence first, std::size_t count, std::uint64_t& link,
                             std::string_view payload = "rec") {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        link = append_record(
            out,
            {.kind = 8, .sequence = first + i, .payload = payload, .prev_header_checksum = link});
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

}  // namespace qx_test
