/*
 * Escapes text for use inside JSON strings under one of three rules, in a single pass over the
 * input. Each path copies runs of bytes that need no change with one append, and flushes the
 * pending run just before writing an escape. The ValidUtf8 path checks every non-ASCII byte
 * through utf8_sequence and replaces each maximal ill-formed part with U+FFFD. The other two rules
 * copy non-ASCII bytes as they are; AllControls additionally catches the two-byte UTF-8 forms of
 * the C1 controls. escape_json is the C0Controls case written into a fresh string.
 */
#include "support/json_escape.h"

namespace qx {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u00xx(std::string& out, unsigned code) {
    const char esc[6] = {'\\', 'u', '0', '0', kHex[(code >> 4) & 0xF], kHex[code & 0xF]};
    out.append(esc, sizeof esc);
}

// The short escape of `c` under `rule`, or nullptr when it has none.
const char* short_escape(unsigned char c, JsonEscaping rule) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '"':
            return "\\\"";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\b':
            return rule == JsonEscaping::ValidUtf8 ? "\\b" : nullptr;
        case '\f':
            return rule == JsonEscaping::ValidUtf8 ? "\\f" : nullptr;
        default:
            return nullptr;
    }
}

void append_ascii_escape(std::string& out, unsigned char c, JsonEscaping rule) {
    if (const char* esc = short_escape(c, rule)) {
        out += esc;
    } else {
        append_u00xx(out, c);
    }
}

// Number of bytes of the well-formed UTF-8 sequence starting at text[i] (at least one byte at
// or above 0x80), or 0 when none starts there; in that case `*bad` is the length of the
// maximal part that could begin a sequence (at least 1).
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t* bad) {
    // Lead bytes C0, C1 and F5..FF never start a sequence. For E0, ED, F0 and F4 the allowed range
    // of the second byte is narrowed, which rules out overlong forms, surrogates and code points
    // above U+10FFFF.
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        *bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        // A sequence cut off by the end of the text counts its k present bytes as one bad part;
        // for example, a trailing E2 82 becomes a single U+FFFD.
        if (i + k >= text.size()) {
            *bad = k;
            return 0;
        }
        const auto c = static_cast<unsigned char>(text[i + k]);
        // The byte that breaks the sequence is not part of the bad part: E2 41 replaces only E2,
        // and 41 is then read as ASCII.
        if (c < lo || c > hi) {
            *bad = k;
            return 0;
        }
        // Only the second byte has a narrowed range; the third and fourth bytes may be anything
        // from 80 to BF.
        lo = 0x80;
        hi = 0xBF;
    }
    return len;
}

void append_valid_utf8(std::string& out, std::string_view text) {
    std::size_t run = 0;  // start of the pending unchanged run
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t bad = 0;
            if (const std::size_t len = utf8_sequence(text, i, &bad); len != 0) {
                i += len;
                continue;
            }
            // The bytes before the bad part are flushed first, so the replacement character lands
            // in the right place.
            out.append(text.data() + run, i - run);
            out += "\xEF\xBF\xBD";
            // `bad` is at least 1, so the loop always moves forward.
            i += bad;
            run = i;
            continue;
        }
        // Printable ASCII other than the quote and the backslash stays in the pending run.
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        append_ascii_escape(out, c, JsonEscaping::ValidUtf8);
        ++i;
        run = i;
    }
    // When nothing needed escaping, this single append copies the whole text.
    out.append(text.data() + run, text.size() - run);
}

}  // namespace

void append_escaped_json(std::string& out, std::string_view text, JsonEscaping rule) {
    if (rule == JsonEscaping::ValidUtf8) {
        append_valid_utf8(out, text);
        return;
    }
    const bool all_controls = rule == JsonEscaping::AllControls;
    std::size_t run = 0;  // start of the pending unchanged run
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F are the two bytes C2 80..C2 9F in UTF-8.
        const bool c1 = all_controls && c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        const bool del = all_controls && c == 0x7F;
        if (c >= 0x20 && c != '"' && c != '\\' && !del && !c1) {
            continue;
        }
        out.append(text.data() + run, i - run);
        if (c1) {
            // Both bytes of the C1 control are consumed; `i` now points at the second byte, whose
            // value is written.
            ++i;
            append_u00xx(out, static_cast<unsigned char>(text[i]));
        } else {
            append_ascii_escape(out, c, rule);
        }
        // The run restarts after the last byte consumed, which also covers the two-byte C1 case.
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string escape_json(std::string_view text) {
    std::string out;
    // The extra 8 bytes leave room for a few escapes before the string must grow.
    out.reserve(text.size() + 8);
    append_escaped_json(out, text);
    return out;
}

}  // namespace qx
