/*
 * Both functions work on the kWriterLockFileName file inside `root`: the writer makes one
 * exclusive try that never waits, and the probe only asks whether the lock is held.
 */
#include "support/segment_root_lock.h"

#include <optional>
#include <utility>

namespace qx {

fs::Result<fs::FileLock> lock_segment_root(const std::string& root,
                                           const SegmentRootLayout& layout) {
    fs::Result<std::optional<fs::FileLock>> locked =
        fs::FileLock::try_exclusive(fs::join(root, kWriterLockFileName));
    if (!locked) {
        return Unexpected(std::move(locked.error()));
    }
    // An empty optional means another holder has the lock, which is reported differently from a
    // failure to open or lock the file.
    if (!*locked) {
        return Unexpected(std::string(layout.log_name) +
                          " root is locked by another writer: " + root);
    }
    return std::move(**locked);
}

fs::Result<bool> segment_root_in_use(const std::string& root) {
    return fs::FileLock::is_held(fs::join(root, kWriterLockFileName));
}

}  // namespace qx
