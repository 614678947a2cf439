// Writing a checkpoint file so that readers only ever see whole, valid checkpoints.
#pragma once

#include <string>

#include "execution_log/execution_checkpoint.h"
#include "execution_log/log_error.h"

namespace qx::exec {

// "checkpoint-{wal_sequence:020}-{generation:020}-{checkpoint_id:020}.qxchk": names sort in
// the order the listing ranks checkpoints.
std::string checkpoint_file_name(const ExecutionCheckpoint& checkpoint);

// Writes `checkpoint` into `root` (created, durably, when missing) and returns the final path.
// The checksum is computed and set here. The canonical bytes are first decoded back as a
// check, so a checkpoint that could not be loaded (a side or status code out of range, a
// schema version other than 1) is refused before anything touches the disk: one unloadable
// file would fail every later listing of the directory.
//
// The bytes go to a temporary file in `root` whose name does not end in ".qxchk"
// (checkpoint_temporaries.h), which is synced, then renamed to the final name, and the
// directory is synced. Before that, temporaries left in `root` by processes that no longer
// exist (a writer killed mid-write) are removed; a removal that fails does not fail the write. An
// existing file of the final name is never replaced: a checkpoint, once written, is not rewritten,
// so a second write under the same (wal_sequence, generation, checkpoint_id) fails with "checkpoint
// file already exists: {path}". On any failure the temporary file is removed and nothing is left
// under the final name by this call.
LogResult<std::string> write_checkpoint_file(const std::string& root,
                                             ExecutionCheckpoint checkpoint);

}  // namespace qx::exec
