// Every failure of the order manager's log and checkpoint files is a journal error carrying a
// message text; these helpers build them.
#pragma once

#include <string>
#include <utility>

#include "execution/execution_error.h"
#include "execution_core/execution_wal_error.h"
#include "support/expected.h"

namespace qx::exec {

template <typename T>
using LogResult = Expected<T, ExecutionError>;

inline Unexpected<ExecutionError> log_failure(std::string message) {
    return Unexpected(ExecutionError::journal_error(std::move(message)));
}

// A record decoding error as a journal error with the decoder's own message.
inline ExecutionError wal_error(const ExecutionWalError& error) {
    return ExecutionError::journal_error(error.message());
}

// The message text a journal error carries (the detail, without the "execution journal
// error: " prefix of ExecutionError::message).
inline const std::string& log_message(const ExecutionError& error) {
    return error.detail;
}

inline constexpr const char* kTruncatedPayload = "truncated WAL payload";
inline constexpr const char* kTrailingPayloadBytes = "trailing WAL payload bytes";

}  // namespace qx::exec
