// UTF-8 validation and Unicode white-space classification for text crossing the C boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

// True when every byte of `text` is below 0x80 (checked eight bytes at a time).
inline bool is_ascii(std::string_view text) noexcept {
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) {
        high |= static_cast<unsigned char>(text[i]);
    }
    return (high & 0x8080808080808080ull) == 0;
}

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequences.
bool is_valid_utf8(std::string_view text) noexcept;

// True for the code points Unicode marks White_Space (tab to carriage return, space, NEL,
// no-break space, ogham space, the en quad to hair space range, line and paragraph separators,
// narrow no-break space, medium mathematical space and ideographic space).
bool is_unicode_whitespace(char32_t cp) noexcept;

// True when valid UTF-8 `text` is empty or consists only of Unicode white space.
bool is_blank_utf8(std::string_view text) noexcept;

// `text` without the Unicode white space at its start and end. Trimming stops at the first
// malformed sequence from either side, so invalid UTF-8 is never cut in the middle.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

// Why `text` is not well-formed UTF-8, or nullopt when it is. The text names the first bad
// sequence by the index where it starts: "invalid utf-8 sequence of {n} bytes from index {i}",
// n being the length of the longest start of a valid sequence found there (1 to 3), or
// "incomplete utf-8 byte sequence from index {i}" when the input ends inside a sequence.
std::optional<std::string> utf8_error_text(std::string_view text);

}  // namespace qx
