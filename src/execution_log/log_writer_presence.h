// Whether a writer is running on an order-manager log root. WalLogWriter holds an exclusive lock
// on the root's "writer.lock" for as long as it is open, so a held lock means a live writer: the
// lock goes away with the writer's process, whatever way it ends.
#pragma once

#include <string>

#include "execution_log/log_error.h"

namespace qx::exec {

// Probes the root's "writer.lock" without creating it or taking the lock: true when someone
// holds it, false when it is free or there is no lock file; the system's text when it cannot be
// probed (the root missing is not an error: there is no lock file).
LogResult<bool> log_root_in_use(const std::string& root);

}  // namespace qx::exec
