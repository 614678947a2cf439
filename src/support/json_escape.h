// Escaping of host- and configuration-supplied text placed inside JSON strings.
//
// The library's documents keep to one of three rules, fixed per document; every rule escapes
// the quote, the backslash and every character below 0x20, so the result is always valid JSON
// string content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

enum class JsonEscaping : std::uint8_t {
    // Backslash, double quote, line feed, carriage return and tab become \\, \", \n, \r and
    // \t; every other character below 0x20 becomes \u00xx with four lowercase hex digits.
    // 0x7F and non-ASCII bytes pass unchanged (the C interface's documents).
    C0Controls,
    // As C0Controls, and DEL and the C1 controls U+0080 to U+009F become \u00xx as well.
    // Bytes that are not valid UTF-8 are copied as they are (the signal documents).
    AllControls,
    // As C0Controls, with backspace and form feed as \b and \f; every ill-formed UTF-8
    // sequence (each maximal part of one that cannot be completed) becomes U+FFFD, so the
    // result is always valid UTF-8 (the replay summary, which carries input file names and
    // row texts).
    ValidUtf8,
};

// `text` escaped by the C0Controls rule.
std::string escape_json(std::string_view text);

// Appends the escaped form of `text` to `out`.
void append_escaped_json(std::string& out, std::string_view text,
                         JsonEscaping rule = JsonEscaping::C0Controls);

}  // namespace qx
