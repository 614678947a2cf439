// What a qx_execution_engine_t points to.
#pragma once

#include <utility>

#include "execution/execution_engine.h"
#include "qx/qx.h"

namespace qx::exec {
class DurableJournal;
}

struct qx_execution_engine {
    explicit qx_execution_engine(qx::exec::ExecutionEngine e,
                                 qx::exec::DurableJournal* durable_journal = nullptr)
        : engine(std::move(e)), durable(durable_journal) {}
    qx::exec::ExecutionEngine engine;
    // The engine's journal when it writes a log directory (owned by the engine), else null.
    qx::exec::DurableJournal* durable = nullptr;
};
