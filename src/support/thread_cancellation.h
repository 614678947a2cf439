// Threads the library starts run only library code, and other code must not end them: a
// cancellation acted on inside the writer's fdatasync or a worker's wait would leave its
// channel's peers waiting for replies that never come. Such a thread calls this first; a
// cancellation request sent to it is then never acted on.
#pragma once

namespace qx {

void refuse_thread_cancellation() noexcept;

}  // namespace qx
