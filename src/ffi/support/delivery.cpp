/*
 * Hands text to the host in one of two ways: as a malloc'd NUL-terminated copy, or as a copy into
 * a buffer the caller supplies. check_string_out holds the NULL checks that deliver_string expects
 * its callers to have run already. Every failure goes through invalid_argument or fail_static,
 * which return the status and set the last-error text.
 */
#include "ffi/support/delivery.h"

#include <cstdlib>
#include <cstring>

#include "ffi/support/status_mapping.h"

namespace qx::ffi {

qx_status_t check_string_out(char** out_json, std::uint32_t* out_len) noexcept {
    if (out_json == nullptr) {
        return invalid_argument("out_json is NULL");
    }
    if (out_len == nullptr) {
        return invalid_argument("out_len is NULL");
    }
    return QX_STATUS_OK;
}

qx_status_t deliver_string(std::string_view text, char** out_json,
                           std::uint32_t* out_len) noexcept {
    // An embedded NUL would end the C string early, and the host would then see a string shorter
    // than *out_len. Such text is refused before anything is allocated.
    if (text.find('\0') != std::string_view::npos) {
        return fail_static(QX_STATUS_UNDELIVERABLE,
                           "the text holds a NUL byte and cannot be delivered");
    }
    // malloc so that qx_string_free can release it with free() whatever built the text.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        return fail_static(QX_STATUS_UNDELIVERABLE,
                           "the text cannot be delivered: memory is exhausted");
    }
    // Empty text skips memcpy, so the copy holds only the terminator.
    if (!text.empty()) {
        std::memcpy(copy, text.data(), text.size());
    }
    copy[text.size()] = '\0';
    *out_json = copy;
    *out_len = static_cast<std::uint32_t>(text.size());
    return QX_STATUS_OK;
}

qx_status_t deliver_to_buffer(std::string_view text, void* buf, std::uint32_t* len) noexcept {
    if (buf == nullptr) {
        return invalid_argument("buf is NULL");
    }
    if (len == nullptr) {
        return invalid_argument("len is NULL");
    }
    const std::uint32_t capacity = *len;
    const auto needed = static_cast<std::uint32_t>(text.size());
    *len = needed;
    // *len already holds the needed size even when this check fails. For example, a capacity of 10
    // with 25 bytes of text returns status 1 with *len set to 25, and nothing is copied.
    if (capacity < needed || text.size() > UINT32_MAX) {
        return invalid_argument("buf is too small: *len now holds the size needed");
    }
    if (needed > 0) {
        std::memcpy(buf, text.data(), needed);
    }
    return QX_STATUS_OK;
}

}  // namespace qx::ffi
