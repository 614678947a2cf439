// Turning venue and symbol texts into single, safe directory names under the store's root.
//
// An ordinary name - one or more ASCII letters, digits, '-', '_' and '.', other than "." and
// ".." - is used unchanged. Any other text, the empty text included, becomes '%' followed by
// the text with every byte outside that set written as '%' and two upper-case hex digits:
// "BTC/USD" -> "%BTC%2FUSD", ".." -> "%..", "" -> "%". Ordinary names never contain '%', and
// the escaped form is reversible, so two different texts never share a directory name.
//
// A name that would be longer than the file system allows for one name (255 bytes) is
// shortened: "%~", the first bytes of the ordinary or escaped form (without its leading '%',
// never cutting a "%XX" escape), '~', and 32 lower-case hex digits of a 128-bit hash of the
// whole text. '~' appears in no other form, so a shortened name never equals an ordinary or
// escaped one; two long texts share a name only if their 128-bit hashes collide. The hash is
// fixed (it depends on the text alone), so the same text finds the same directory in every
// run. A shortened name cannot be turned back into its text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qx::persist {

// The longest name one path component may have.
inline constexpr std::size_t kMaxPathComponentBytes = 255;

std::string encode_path_component(std::string_view text);

// The text a directory name stands for; nullopt when the name is not a valid encoding (a
// shortened name included).
std::optional<std::string> decode_path_component(std::string_view name);

}  // namespace qx::persist
