#include "support/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace qx {

std::string_view os_thread_name(std::string_view name) noexcept {
    const std::size_t nul = name.find('\0');
    if (nul != std::string_view::npos) {
        name = name.substr(0, nul);
    }
    if (name.size() <= kMaxOsThreadNameBytes) {
        return name;
    }
    std::size_t cut = kMaxOsThreadNameBytes;
    // The byte at `cut` is the first one left out: while it continues a character, that
    // character started inside the kept part, so step back to where it starts.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut);
}

void set_current_thread_name(std::string_view name) noexcept {
    const std::string_view os_name = os_thread_name(name);
    char text[kMaxOsThreadNameBytes + 1] = {};
    std::memcpy(text, os_name.data(), os_name.size());
    (void)pthread_setname_np(pthread_self(), text);
}

}  // namespace qx
