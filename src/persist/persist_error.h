// The error of the rolling JSON-lines store: an operating-system I/O failure and its text.
#pragma once

#include <string>

namespace qx::persist {

struct PersistError {
    std::string message;
    // True when the row reached its file and only the retention pass after it failed; false
    // when the row was not written.
    bool row_written = false;

    friend bool operator==(const PersistError&, const PersistError&) = default;
};

}  // namespace qx::persist
