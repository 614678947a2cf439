/*
 * Disables cancellation for the calling thread, discarding both the previous state and any error.
 */
#include "support/thread_cancellation.h"

#include <pthread.h>

namespace qx {

void refuse_thread_cancellation() noexcept {
    int previous = 0;
    (void)::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
}

}  // namespace qx
