#include "ffi/support/last_error.h"

#include <string>

namespace qx::ffi {
namespace {

// The thread's copy of the last failure's text. Only reached when a text is set, never on a
// successful call.
thread_local std::string last_error_buffer;

constexpr const char kTextNotStored[] = "the error text could not be stored";

}  // namespace

void set_last_error(std::string_view text) noexcept {
    LastErrorState& s = last_error_state;
    try {
        last_error_buffer.assign(text);
        s.text = last_error_buffer.c_str();
    } catch (...) {
        s.text = kTextNotStored;
    }
    s.set = true;
    s.notice_depth = 0;
}

void set_last_error_static(const char* text) noexcept {
    LastErrorState& s = last_error_state;
    s.text = text;
    s.set = true;
    s.notice_depth = 0;
}

void set_last_error_notice(std::string_view text) noexcept {
    set_last_error(text);
    last_error_state.notice_depth = last_error_state.depth;
}

const char* last_error_text() noexcept {
    const LastErrorState& s = last_error_state;
    return s.set && s.text != nullptr ? s.text : "";
}

}  // namespace qx::ffi
