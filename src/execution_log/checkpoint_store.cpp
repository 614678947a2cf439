#include "execution_log/checkpoint_store.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "execution_log/checkpoint_codec.h"
#include "support/fs.h"
#include "support/utf8.h"

namespace qx::exec {

bool is_checkpoint_file_name(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return name.substr(dot + 1) == kCheckpointExtension && is_valid_utf8(name);
}

LogResult<ExecutionCheckpoint> load_checkpoint_file(const std::string& path) {
    const fs::Result<fs::Metadata> meta = fs::metadata(path);
    if (!meta) {
        return log_failure(meta.error());
    }
    if (!meta->is_file) {
        return log_failure("checkpoint is not a regular file: " + path);
    }
    const fs::Result<std::string> bytes = fs::read_file(path);
    if (!bytes) {
        return log_failure(bytes.error());
    }
    return decode_checkpoint(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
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
        std::string path = fs::join(root, entry.name);
        // Loading reads the entry's metadata first; its failure is the listing's error.
        auto checkpoint = load_checkpoint_file(path);
        if (!checkpoint) {
            return Unexpected(std::move(checkpoint).error());
        }
        manifests.push_back(CheckpointManifest{std::move(path), checkpoint->checkpoint_id,
                                               checkpoint->generation, checkpoint->wal_sequence});
    }
    std::stable_sort(manifests.begin(), manifests.end(),
                     [](const CheckpointManifest& a, const CheckpointManifest& b) {
                         return std::tie(a.wal_sequence, a.generation, a.checkpoint_id) <
                                std::tie(b.wal_sequence, b.generation, b.checkpoint_id);
                     });
    return manifests;
}

}  // namespace qx::exec
