// Reading checkpoint files from a checkpoint directory: loading one file and listing every
// checkpoint the directory holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execution_log/execution_checkpoint.h"
#include "execution_log/log_error.h"

namespace qx::exec {

// Whether a directory entry's name marks a checkpoint: valid UTF-8 whose extension (the part
// after the last '.', a leading '.' not counting as one) is exactly "qxchk", case-sensitive.
bool is_checkpoint_file_name(std::string_view name) noexcept;

// Reads the whole file and decodes it (decode_checkpoint). A read failure is a journal error
// with the I/O text. Anything other than a regular file is refused before it is opened, so a
// FIFO or device under a checkpoint name cannot block or flood the reader.
LogResult<ExecutionCheckpoint> load_checkpoint_file(const std::string& path);

// One manifest per checkpoint file in `root`, sorted stably by (wal_sequence, generation,
// checkpoint_id); equal keys keep their directory (name) order, so the last is the latest.
// A missing or unreadable directory, an entry whose metadata cannot be read, or any file that
// does not load fails the whole listing with that error.
LogResult<std::vector<CheckpointManifest>> list_checkpoint_manifests(const std::string& root);

}  // namespace qx::exec
