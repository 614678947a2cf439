// The temporary files a checkpoint is written to before it is renamed into place, and the
// removal of those a crashed writer left behind.
//
// A temporary is named "<final checkpoint name>.tmp-<pid>-<n>": the writing process's id and a
// counter of that process, so no two writers pick the same name at once. Readers take only
// names ending in ".qxchk" for checkpoints, so a temporary is never read; but a process killed
// while writing one leaves it behind, and nothing else would ever remove it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::exec {

// A fresh temporary path beside `final_path`, for this process.
std::string checkpoint_temporary_path(const std::string& final_path);

// The process id in `name` when it is exactly a temporary file name this writer makes: a
// checkpoint file name ("checkpoint-" and three 20-digit numbers), ".tmp-", a process id above
// 0 and a counter, both in decimal without leading zeros. nullopt for every other name.
std::optional<std::uint64_t> checkpoint_temporary_owner(std::string_view name);

// Removes from `root` the temporary files whose writing process no longer exists, and returns
// how many were removed. A process that exists (this one included, whose other threads may be
// writing) keeps its temporaries, and so does one whose existence cannot be told. Best effort:
// an unreadable directory or a file that cannot be removed is left as it is.
std::size_t remove_stale_checkpoint_temporaries(const std::string& root);

}  // namespace qx::exec
