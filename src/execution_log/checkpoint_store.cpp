#include "execution_log/checkpoint_store.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "execution_log/checkpoint_codec.h"
#include "support/file_window.h"
#include "support/fs.h"
#include "support/utf8.h"

namespace qx::exec {
namespace {

// Room for this many records is made up front at most; a checkpoint holding more grows into it.
constexpr std::uint32_t kReservedRecords = 4096;
constexpr std::size_t kCheckpointWindow = 64 * 1024;

// The next `length` bytes of the file, fewer when it ends first (the decoder then names the
// field it ends in).
fs::Result<std::span<const std::uint8_t>> next_bytes(fs::FileWindow& window, std::size_t length) {
    if (fs::Status filled = window.fill(length); !filled) {
        return Unexpected(std::move(filled.error()));
    }
    const std::span<const std::uint8_t> held = window.bytes();
    return held.first(std::min(held.size(), length));
}

// Decodes one fixed-length record of the file with `decode`, then moves past it.
template <typename Decode>
auto read_record(fs::FileWindow& window, std::size_t length, Decode decode)
    -> decltype(decode(std::declval<PayloadReader&>())) {
    fs::Result<std::span<const std::uint8_t>> bytes = next_bytes(window, length);
    if (!bytes) {
        return log_failure(std::move(bytes.error()));
    }
    PayloadReader reader(*bytes);
    auto record = decode(reader);
    window.consume(length);
    return record;
}

// Reads a checkpoint file front to back through a bounded window, with the checks, their order
// and the messages of decode_checkpoint over the file's bytes. The orders and positions are
// kept only with `keep_records` and only when the file is exactly as long as its head says:
// otherwise it is damaged whatever its records hold, and they are read only to name the first
// fault. Memory therefore follows what the file's head truly describes, never its length.
LogResult<ExecutionCheckpoint> read_checkpoint(const std::string& path, bool keep_records) {
    const fs::Result<fs::Metadata> meta = fs::metadata(path);
    if (!meta) {
        return log_failure(meta.error());
    }
    if (!meta->is_file) {
        return log_failure("checkpoint is not a regular file: " + path);
    }
    const fs::Result<fs::File> file = fs::File::open_read(path);
    if (!file) {
        return log_failure(file.error());
    }
    const fs::Result<std::uint64_t> size = file->size();
    if (!size) {
        return log_failure(size.error());
    }
    if (*size > kMaxCheckpointLen) {
        return log_failure("checkpoint file is " + std::to_string(*size) +
                           " bytes, longer than any checkpoint can be (" +
                           std::to_string(kMaxCheckpointLen) + " bytes)");
    }
    fs::FileWindow window(*file, *size, kCheckpointWindow);

    ExecutionCheckpoint c;
    fs::Result<std::span<const std::uint8_t>> head_bytes = next_bytes(window, kCheckpointHeadLen);
    if (!head_bytes) {
        return log_failure(std::move(head_bytes.error()));
    }
    PayloadReader head(*head_bytes);
    LogResult<CheckpointCounts> counts = decode_checkpoint_head(head, c);
    if (!counts) {
        return Unexpected(std::move(counts).error());
    }
    window.consume(kCheckpointHeadLen);
    const bool keep = keep_records && window.limit() == checkpoint_length(*counts);
    CheckpointChecksum sum;
    sum.head(c, counts->orders, counts->positions);

    if (keep) {
        c.orders.reserve(std::min(counts->orders, kReservedRecords));
    }
    for (std::uint32_t i = 0; i < counts->orders; ++i) {
        LogResult<OrderState> order = read_record(window, kCheckpointOrderLen, decode_order_state);
        if (!order) {
            return Unexpected(std::move(order).error());
        }
        sum.order(*order);
        if (keep) {
            c.orders.push_back(*std::move(order));
        }
    }
    if (keep) {
        c.positions.reserve(std::min(counts->positions, kReservedRecords));
    }
    for (std::uint32_t i = 0; i < counts->positions; ++i) {
        LogResult<CheckpointPosition> position =
            read_record(window, kCheckpointPositionLen, decode_checkpoint_position);
        if (!position) {
            return Unexpected(std::move(position).error());
        }
        sum.position(*position);
        if (keep) {
            c.positions.push_back(*std::move(position));
        }
    }
    LogResult<std::uint64_t> checksum =
        read_record(window, sizeof c.checksum, [](PayloadReader& r) { return r.u64(); });
    if (!checksum) {
        return Unexpected(std::move(checksum).error());
    }
    c.checksum = *checksum;
    if (window.offset() < window.limit()) {
        return log_failure(kTrailingPayloadBytes);
    }
    if (sum.finish() != c.checksum) {
        return log_failure("checkpoint checksum mismatch");
    }
    return c;
}

}  // namespace

bool is_checkpoint_file_name(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return name.substr(dot + 1) == kCheckpointExtension && is_valid_utf8(name);
}

LogResult<ExecutionCheckpoint> load_checkpoint_file(const std::string& path) {
    return read_checkpoint(path, true);
}

LogResult<CheckpointManifest> check_checkpoint_file(const std::string& path) {
    LogResult<ExecutionCheckpoint> checkpoint = read_checkpoint(path, false);
    if (!checkpoint) {
        return Unexpected(std::move(checkpoint).error());
    }
    return CheckpointManifest{path, checkpoint->checkpoint_id, checkpoint->generation,
                              checkpoint->wal_sequence};
}

LogResult<std::vector<CheckpointManifest>> list_checkpoint_manifests(const std::string& root) {
    const fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
    if (!entries) {
        return log_failure(entries.error());
    }
    std::vector<CheckpointManifest> manifests;
    for (const fs::DirEntry& entry : *entries) {
        if (!is_checkpoint_file_name(entry.name)) {
            continue;
        }
        // Checking reads the entry's metadata first; its failure is the listing's error.
        auto manifest = check_checkpoint_file(fs::join(root, entry.name));
        if (!manifest) {
            return Unexpected(std::move(manifest).error());
        }
        manifests.push_back(*std::move(manifest));
    }
    std::stable_sort(manifests.begin(), manifests.end(),
                     [](const CheckpointManifest& a, const CheckpointManifest& b) {
                         return std::tie(a.wal_sequence, a.generation, a.checkpoint_id) <
                                std::tie(b.wal_sequence, b.generation, b.checkpoint_id);
                     });
    return manifests;
}

}  // namespace qx::exec
