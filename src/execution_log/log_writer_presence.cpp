#include "execution_log/log_writer_presence.h"

#include <utility>

#include "execution_log/wal_log_writer.h"
#include "support/fs.h"

namespace qx::exec {

LogResult<bool> log_root_in_use(const std::string& root) {
    fs::Result<bool> held = fs::FileLock::is_held(fs::join(root, kWalWriterLockFileName));
    if (!held) {
        return log_failure(std::move(held.error()));
    }
    return *held;
}

}  // namespace qx::exec
