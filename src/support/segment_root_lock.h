// The lock of a segment root: the one writer of a log holds an exclusive lock on "writer.lock"
// in its root for as long as it is open, so a second writer, in this process or another, is
// refused before it reads or writes anything; readers never take it, but may ask whether it is
// held (a held lock means a live writer: the lock goes away with the writer's process).
#pragma once

#include <string>
#include <string_view>

#include "support/fs.h"
#include "support/segment_root.h"

namespace qx {

inline constexpr std::string_view kWriterLockFileName = "writer.lock";

// Takes the lock of `root` (which must exist) without waiting. Refused with "<log name> root is
// locked by another writer: <root>" when someone holds it; the system's text when the lock file
// cannot be opened or locked.
fs::Result<fs::FileLock> lock_segment_root(const std::string& root,
                                           const SegmentRootLayout& layout);

// Whether a writer holds the lock of `root`, without creating the lock file or taking the lock:
// false when it is free or there is no lock file (a missing root included); the system's text
// when it cannot be probed.
fs::Result<bool> segment_root_in_use(const std::string& root);

}  // namespace qx
