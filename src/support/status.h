// The library's one error value: which kind of failure happened and its message text.
//
// Subsystems keep their own typed errors where callers branch on the kind (an order rejected
// by the risk checks, a queue that is full); each typed error converts to a Status in one place,
// next to its kinds (`to_status`), and the C boundary maps a Status to its status code and
// error text in one place. A Status is cheap to move and must be looked at.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "support/expected.h"

namespace qx {

// What the caller can do about a failure. The values are the C interface's status codes.
enum class StatusCode : std::uint8_t {
    Ok = 0,
    InvalidArgument = 1,  // the request itself is wrong
    Refused = 2,          // not possible in the current state, or it failed there
    Io = 3,               // reading or writing files failed
    Capacity = 5,         // a queue or buffer is full
    RiskRejected = 7,     // an order refused by the risk checks
    Failed = 255,         // an adapter or journal failure; the text says which
};

class [[nodiscard]] Status {
  public:
    Status() = default;  // success
    Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

    bool is_ok() const noexcept { return code_ == StatusCode::Ok; }
    StatusCode code() const noexcept { return code_; }
    // The whole text a host reads back (empty for success).
    const std::string& message() const noexcept { return message_; }

    // The same failure and text under another code: for calls whose every failure has one
    // documented status whatever its cause.
    Status with_code(StatusCode code) && {
        code_ = code;
        return std::move(*this);
    }

    friend bool operator==(const Status&, const Status&) = default;

  private:
    StatusCode code_ = StatusCode::Ok;
    std::string message_;
};

template <typename T = void>
using Result = Expected<T, Status>;

}  // namespace qx
