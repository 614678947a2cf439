// The error value of the market-data write-ahead log: a category and a message. The message is
// the whole display text; the category tells callers whether their input, the stored data or the
// operating system failed.
#pragma once

#include <string>
#include <utility>

#include "support/expected.h"
#include "support/status.h"

namespace qx::persist::wal {

enum class ErrorKind : unsigned char {
    InvalidInput,  // the caller asked for something the log cannot do
    InvalidData,   // stored files do not hold what the log expects
    Os,            // the operating system refused (message "<text> (os error <n>)")
};

struct Error {
    ErrorKind kind = ErrorKind::Os;
    std::string message;

    static Error invalid_input(std::string m) { return {ErrorKind::InvalidInput, std::move(m)}; }
    static Error invalid_data(std::string m) { return {ErrorKind::InvalidData, std::move(m)}; }
    static Error os(std::string m) { return {ErrorKind::Os, std::move(m)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

// Every log failure reaches a host as an I/O failure with the error's message.
inline qx::Status to_status(const Error& error) {
    return {StatusCode::Io, error.message};
}

template <typename T>
using Result = Expected<T, Error>;
using Status = Expected<void, Error>;

}  // namespace qx::persist::wal
