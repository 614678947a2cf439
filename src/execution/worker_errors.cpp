/*
 * Turns the worker-thread engine's queue and spawn failures into Status values, each with a code
 * and a fixed message.
 */
#include "execution/worker_errors.h"

namespace qx::exec {

Status to_status(QueueError error) {
    switch (error) {
        case QueueError::QueueFull:
            return {StatusCode::Capacity, "the command queue is full"};
        case QueueError::WorkerGone:
            return {StatusCode::Refused, "the execution worker has ended"};
        case QueueError::NoReport:
            // NoReport leaves the switch and takes the return below, which also answers any value
            // outside the listed ones.
            break;
    }
    return {StatusCode::Capacity, "no report is waiting"};
}

Status to_status(const SpawnError& error) {
    switch (error.kind) {
        case SpawnError::Kind::QueueStorage:
            return {StatusCode::InvalidArgument,
                    "the command or report queue cannot be reserved for the capacity asked"};
        case SpawnError::Kind::ThreadStart:
            return {StatusCode::Refused, "the execution worker thread cannot be started"};
        case SpawnError::Kind::WorkerEnded:
            return {StatusCode::Refused, "the execution worker ended before it was ready"};
        case SpawnError::Kind::Startup:
            // Startup, and any unlisted kind, reports the engine's own ExecutionError through its
            // to_status overload.
            break;
    }
    return to_status(error.error);
}

}  // namespace qx::exec
