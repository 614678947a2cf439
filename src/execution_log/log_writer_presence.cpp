/*
 * Asks whether a log root's writer lock is held, and passes a filesystem error on as a journal
 * failure with the same text.
 */
#include "execution_log/log_writer_presence.h"

#include <utility>

#include "support/segment_root_lock.h"

namespace qx::exec {

LogResult<bool> log_root_in_use(const std::string& root) {
    fs::Result<bool> held = segment_root_in_use(root);
    if (!held) {
        return log_failure(std::move(held.error()));
    }
    return *held;
}

}  // namespace qx::exec
