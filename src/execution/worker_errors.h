// Failures of the worker-thread engine's queues and of starting its worker.
#pragma once

#include <cstdint>

#include "execution/execution_error.h"
#include "support/status.h"

namespace qx::exec {

enum class QueueError : std::uint8_t {
    QueueFull,   // the command queue is full; nothing was queued
    WorkerGone,  // the worker has ended (or stopped taking commands)
    NoReport,    // no report is waiting
};

// Why spawning failed.
struct SpawnError {
    enum class Kind : std::uint8_t {
        QueueStorage,  // a queue's storage cannot be reserved for the capacity asked
        ThreadStart,   // the worker thread cannot be started
        WorkerEnded,   // the worker ended before reporting ready
        Startup,       // the engine failed to start: see `error`
    };
    Kind kind = Kind::ThreadStart;
    ExecutionError error;  // Startup only
};

// Queue full: capacity, "the command queue is full"; worker gone: refused, "the execution worker
// has ended"; no report: capacity, "no report is waiting".
Status to_status(QueueError error);
// Queue storage: invalid argument; thread start and early end: refused; start-up: the engine's
// own error.
Status to_status(const SpawnError& error);

}  // namespace qx::exec
