/*
 * Turns execution errors into readable messages and into the generic Status codes used outside the
 * engine.
 */
#include "execution/execution_error.h"

namespace qx::exec {

// JournalError breaks out to the final return, so an out-of-range kind also gets the journal
// message.
std::string ExecutionError::message() const {
    switch (kind) {
        case Kind::AdapterDisconnected:
            return "execution adapter disconnected";
        case Kind::EventBufferFull:
            return "execution event buffer is full";
        case Kind::RouteNotFound:
            return "execution route not found";
        case Kind::RiskRejected:
            // The reason's name is appended, giving for example "risk rejected order: KillSwitch".
            return "risk rejected order: " + std::string(risk_reject_reason_name(reason));
        case Kind::Core:
            return "execution core error: " + core.message();
        case Kind::AdapterError:
            return "execution adapter error: " + detail;
        case Kind::JournalError:
            break;
    }
    return "execution journal error: " + detail;
}

namespace {

// Groups kinds by how a caller should react: refusals, capacity, risk, bad input, or other
// failures.
StatusCode code_of(ExecutionError::Kind kind) noexcept {
    using Kind = ExecutionError::Kind;
    switch (kind) {
        case Kind::AdapterDisconnected:
        case Kind::RouteNotFound:
            return StatusCode::Refused;
        case Kind::EventBufferFull:
            return StatusCode::Capacity;
        case Kind::RiskRejected:
            return StatusCode::RiskRejected;
        case Kind::Core:
            return StatusCode::InvalidArgument;
        case Kind::AdapterError:
        // Adapter and journal errors, and any value outside the enum, map to Failed.
        case Kind::JournalError:
            break;
    }
    return StatusCode::Failed;
}

}  // namespace

Status to_status(const ExecutionError& error) {
    // The status keeps the full message text, including an adapter or journal detail.
    return {code_of(error.kind), error.message()};
}

}  // namespace qx::exec
