/*
 * Builds the two outward forms of a runtime error: display() prefixes the message by kind, and
 * to_status() wraps that text in a status code.
 */
#include "runtime/config/runtime_error.h"

namespace qx {

std::string RuntimeError::display() const {
    switch (kind) {
        case RuntimeErrorKind::Adapter:
            return "adapter error: " + message;
        case RuntimeErrorKind::Config:
            return "config error: " + message;
        case RuntimeErrorKind::Io:
            return "io error: " + message;
        case RuntimeErrorKind::NotStarted:
            break;
    }
    // NotStarted leaves the switch, and its message is empty, so the fixed text is the whole
    // result.
    return "engine not started";
}

Status to_status(const RuntimeError& error) {
    return {error.is_backpressure() ? StatusCode::Capacity : StatusCode::Refused, error.display()};
}

}  // namespace qx
