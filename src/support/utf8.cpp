/*
 * Validates UTF-8 and classifies Unicode white space by decoding one code point at a time with
 * decode_one, which returns 0 for overlong forms, surrogates, values above U+10FFFF, bad
 * continuation bytes and truncated sequences. is_valid_utf8 skips ASCII runs a word at a time
 * before decoding. is_blank_utf8 and trim_unicode_whitespace stop at the first malformed or
 * non-space code point. utf8_error_text checks byte ranges itself instead of decoding, so it can
 * report how many bytes of a bad sequence were still acceptable.
 */
#include "support/utf8.h"

#include <cstdint>
#include <cstring>

namespace qx {
namespace {

// Decodes one code point starting at text[i]; returns its length, or 0 when malformed.
std::size_t decode_one(std::string_view text, std::size_t i, char32_t& out) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // The length check comes after the lead byte fixes len, so a sequence cut off by the end of
    // `text` is malformed instead of being read past the end.
    if (text.size() - i < len) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms fail against min: C0 80 decodes to 0, below the 0x80 a two-byte form must
    // reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    out = cp;
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    std::size_t i = 0;
    // Plain ASCII, the common case for names, is checked eight bytes at a time.
    while (text.size() - i >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        // Any byte with its high bit set ends the fast path, and that whole word is then checked
        // again one byte at a time below.
        if ((word & 0x8080808080808080ull) != 0) {
            break;
        }
        i += 8;
    }
    while (i < text.size()) {
        // ASCII bytes after the fast path also skip decode_one.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t n = decode_one(text, i, cp);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

bool is_unicode_whitespace(char32_t cp) noexcept {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // U+2000 through U+200A, eleven code points, is tested as a range.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

bool is_blank_utf8(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t n = decode_one(text, i, cp);
        // A malformed byte makes the text not blank, so invalid UTF-8 is never reported as blank;
        // empty text returns true.
        if (n == 0 || !is_unicode_whitespace(cp)) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp = 0;
        const std::size_t n = decode_one(text, begin, cp);
        if (n == 0 || !is_unicode_whitespace(cp)) {
            break;
        }
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last code point (at most four bytes).
        std::size_t start = end - 1;
        // The end - start < 4 bound limits the walk to three continuation bytes; a longer run
        // leaves start on a continuation byte, which decode_one then rejects.
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        char32_t cp = 0;
        const std::size_t n = decode_one(text, start, cp);
        // The decoded length must cover exactly [start, end), so stray continuation bytes, or a
        // lead byte whose sequence would need more bytes than remain, stop the trim.
        if (n != end - start || !is_unicode_whitespace(cp)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

namespace {

// The accepted range of the second byte after lead byte `b0` (the later bytes are 80..BF).
void second_byte_range(unsigned char b0, unsigned char& lo, unsigned char& hi) noexcept {
    lo = 0x80;
    hi = 0xBF;
    // E0 and F0 need a high second byte so that three- and four-byte forms are not overlong. ED
    // caps it at 9F to keep out surrogates (ED A0 80 would be U+D800). F4 caps it at 8F to stay at
    // or below U+10FFFF.
    if (b0 == 0xE0) {
        lo = 0xA0;
    } else if (b0 == 0xED) {
        hi = 0x9F;
    } else if (b0 == 0xF0) {
        lo = 0x90;
    } else if (b0 == 0xF4) {
        hi = 0x8F;
    }
}

}  // namespace

std::optional<std::string> utf8_error_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // C0, C1 and F5 and above are never accepted as lead bytes, so they are reported as a bad
        // sequence of 1 byte.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
        } else {
            return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
        }
        unsigned char lo = 0;
        unsigned char hi = 0;
        second_byte_range(b0, lo, hi);
        for (std::size_t k = 1; k < len; ++k) {
            // Running out of input is reported as incomplete even when every byte seen so far was
            // acceptable.
            if (i + k >= text.size()) {
                return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            }
            const auto b = static_cast<unsigned char>(text[i + k]);
            const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
            if (!ok) {
                // k counts the bytes that still formed a valid start: for E0 41, k is 1; for E2 82
                // 41, k is 2.
                return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " +
                       std::to_string(i);
            }
        }
        i += len;
    }
    return std::nullopt;
}

}  // namespace qx
