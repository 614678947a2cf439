// Naming the calling thread for the operating system (visible in debuggers, top and
// /proc/<pid>/task/<tid>/comm). The system keeps at most 15 bytes of a name (16 with the
// terminator), so a longer name is shortened for it; callers keep reporting the whole name.
#pragma once

#include <cstddef>
#include <string_view>

namespace qx {

// The longest name the system keeps, in bytes, without the terminating NUL.
inline constexpr std::size_t kMaxOsThreadNameBytes = 15;

// The name the system is given for `name`: the text before any NUL, cut to its first
// kMaxOsThreadNameBytes bytes without splitting a UTF-8 character (a character that would
// straddle the limit is left out whole).
std::string_view os_thread_name(std::string_view name) noexcept;

// Names the calling thread with os_thread_name(name). Naming is best effort: a failure is
// ignored, since no thread's work depends on its name.
void set_current_thread_name(std::string_view name) noexcept;

}  // namespace qx
