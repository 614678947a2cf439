// The redaction token list of a configuration read by the legacy line readers.
#pragma once

#include <string>
#include <vector>

#include "runtime/config/runtime_error.h"
#include "support/expected.h"

namespace qx {

// The redaction list as a legacy line reader left it. The readers keep values as written, so a
// list written as an array (or as a single-quoted text) still carries its brackets and quotes;
// split at commas as it stands, its tokens would never match and the secrets would be written
// in clear. An array `[...]` is therefore read item by item (each trimmed, empty ones dropped,
// like the typed array form) and a single-quoted text is unquoted before it is split at commas.
// An array that does not close on its line (a JSON array over several lines, of which the line
// reader sees only "[") is refused rather than read as odd tokens.
// Fails with "invalid list for audit_redact_tokens: {}" (the value as stored).
Expected<std::vector<std::string>, RuntimeError> legacy_token_list(const std::string& value);

}  // namespace qx
