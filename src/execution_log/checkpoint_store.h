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

// Reads the file and decodes it with the checks, their order and the messages of
// decode_checkpoint over its bytes, through a bounded window: the file is never held whole, and
// its records are kept only when its length is exactly what its head describes (a file of any
// other length fails in any case), so memory follows what the head truly holds, never the
// file's length. A file longer than any checkpoint can be fails at once with "checkpoint file
// is {size} bytes, longer than any checkpoint can be ({max} bytes)". A read failure is a
// journal error with the I/O text. Anything other than a regular file is refused before it is
// opened, so a FIFO or device under a checkpoint name cannot block or flood the reader.
LogResult<ExecutionCheckpoint> load_checkpoint_file(const std::string& path);

// The same checks as load_checkpoint_file, keeping no records: the memory taken is the same
// for every file. The file's manifest when it loads.
LogResult<CheckpointManifest> check_checkpoint_file(const std::string& path);

// One manifest per checkpoint file in `root`, sorted stably by (wal_sequence, generation,
// checkpoint_id); equal keys keep their directory (name) order, so the last is the latest.
// A missing or unreadable directory, an entry whose metadata cannot be read, or any file that
// does not load fails the whole listing with that error.
LogResult<std::vector<CheckpointManifest>> list_checkpoint_manifests(const std::string& root);

}  // namespace qx::exec
