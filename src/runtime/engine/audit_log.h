// The engine's append-only trail of control events: one JSON line per event, secret words in
// the details' texts replaced by "[REDACTED]", and rotation by size into numbered siblings
// (path.1 newest ... path.max_files oldest).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/config/runtime_error.h"
#include "runtime/engine/audit_details.h"
#include "support/expected.h"

namespace qx {

class AuditLog {
  public:
    AuditLog(std::string path, std::vector<std::string> redact_tokens, std::uint64_t max_bytes,
             std::uint32_t max_files);

    // Writes {"event":E,"details":D,"ts":S} and a line feed, where D is the details object
    // with each of its host or configuration texts redacted before it is escaped (key names,
    // numbers, booleans and the library's own texts are never touched, so every line is valid
    // JSON whatever the tokens) and S the wall clock in whole seconds. Rotates first when the
    // line would take the file past max_bytes. Opens, writes and closes the file each time.
    // Failures are I/O errors carrying the operating system's text; rotation steps already
    // done stay done.
    Expected<void, RuntimeError> append(std::string_view event, const AuditDetails& details) const;

    // As append with an explicit timestamp in seconds.
    Expected<void, RuntimeError> append_at(std::string_view event, const AuditDetails& details,
                                           std::uint64_t ts_secs) const;

    // One raw text value redacted: each non-empty token as configured, then in ASCII lower
    // case, then in ASCII upper case, is replaced by "[REDACTED]" wherever it occurs (left to
    // right, without overlap; each step works on the result of the one before).
    std::string redact(std::string_view text) const;

    const std::string& path() const noexcept { return path_; }
    const std::vector<std::string>& redact_tokens() const noexcept { return redact_tokens_; }
    std::uint64_t max_bytes() const noexcept { return max_bytes_; }
    std::uint32_t max_files() const noexcept { return max_files_; }

  private:
    Expected<void, RuntimeError> rotate() const;

    std::string path_;
    std::vector<std::string> redact_tokens_;
    std::uint64_t max_bytes_;
    std::uint32_t max_files_;
};

// "{path}.{n}".
std::string rotated_path(std::string_view path, std::uint32_t n);

}  // namespace qx
