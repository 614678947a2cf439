// The records of the in-memory journal as its readers see them: a command summary or a whole
// event.
#pragma once

#include <cstdint>
#include <variant>

#include "execution/execution_journal.h"
#include "execution_core/order_records.h"

namespace qx::exec {

struct JournalCommand {
    JournalCommandKind kind = JournalCommandKind::Submit;
    ClientOrderId client_order_id;
    std::uint64_t ts_ns = 0;

    friend bool operator==(const JournalCommand&, const JournalCommand&) = default;
};

// A command or a whole event.
using JournalRecord = std::variant<JournalCommand, ExecutionEvent>;

}  // namespace qx::exec
