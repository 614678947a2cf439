// The calling thread's last-error text, read by the host through qx_last_error_message.
//
// Every export that returns a status runs inside `guarded` (guard.h), which brackets the call
// with enter_call/leave_call: a call that ends with status 0 clears the text, a failing call
// leaves the text its failure site set. Clearing is a store to a trivially constructed
// thread-local record, so the ingest path pays a few instructions and no allocation.
//
// Calls nest when a callback calls back into the library during a delivery; the nesting depth
// lets a success notice (the legacy configuration warning of engine creation) survive its own
// call but not an enclosing one.
#pragma once

#include <cstdint>
#include <string_view>

#include "ffi/support/status_text.h"

namespace qx::ffi {

struct LastErrorState {
    const char* text = nullptr;      // the current text when `set`; NUL-terminated
    std::uint32_t depth = 0;         // exports of this thread currently running
    std::uint32_t notice_depth = 0;  // depth of the call that left a success notice, else 0
    bool set = false;
};

// initial-exec: the record sits in the static TLS block, so reaching it is one %fs-relative
// access instead of a __tls_get_addr call from the shared library.
inline constinit thread_local LastErrorState last_error_state
    __attribute__((tls_model("initial-exec"))) = {};

// Sets the text of the running call's failure: `text` is copied into the thread's buffer.
// When the copy cannot be made, a fixed text saying so is used instead.
void set_last_error(std::string_view text) noexcept;
// As set_last_error for a text with static storage (no copy).
void set_last_error_static(const char* text) noexcept;
// Sets a text the running call keeps although it succeeds.
void set_last_error_notice(std::string_view text) noexcept;

// "" when no text is set; never NULL.
const char* last_error_text() noexcept;

inline void enter_call() noexcept {
    LastErrorState& s = last_error_state;
    ++s.depth;
    s.set = false;
}

inline void leave_call(std::int32_t status) noexcept {
    LastErrorState& s = last_error_state;
    if (status == 0) {
        if (s.set && s.notice_depth != s.depth) {
            s.set = false;
        }
    } else if (!s.set) {
        // A safety net: every failure site sets its own text.
        set_last_error_static(status_text(status));
    }
    if (s.notice_depth == s.depth) {
        s.notice_depth = 0;
    }
    --s.depth;
}

}  // namespace qx::ffi
