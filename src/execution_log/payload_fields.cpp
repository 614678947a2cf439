/*
 * Picks the error text for a refused fixed field: the UTF-8 decoder's description if there is one,
 * else the ASCII rule's message.
 */
#include "execution_log/payload_fields.h"

#include "execution_core/execution_core_error.h"
#include "support/utf8.h"

namespace qx::exec {

std::string PayloadReader::non_ascii_message(std::string_view text) {
    if (auto invalid = utf8_error_text(text)) {
        return *std::move(invalid);
    }
    return ExecutionCoreError::not_ascii().message();
}

}  // namespace qx::exec
