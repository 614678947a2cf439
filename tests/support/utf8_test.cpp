/*
 * Checks the UTF-8 helpers against tables of byte strings: whether a sequence is valid, whether
 * text is blank, trimming of Unicode white space at both ends, and the error text naming the first
 * bad sequence. The first two table tests report a failing case by its byte length rather than
 * printing its bytes. The last test also requires validity to agree with whether an error text is
 * given.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/utf8.h"

namespace qx {
namespace {

TEST(Utf8, ValidAndInvalidSequences) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"ascii", true},
        {"\xc3\xa9", true},           // U+00E9
        {"\xe2\x82\xac", true},       // U+20AC
        {"\xf0\x9f\x98\x80", true},   // U+1F600
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xff", false},              // never valid
        {"\xc3", false},              // truncated
        {"\xe2\x82", false},          // truncated
        {"\xc0\xaf", false},          // overlong '/'
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate U+D800
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},              // stray continuation
        {"a\xc3\x28", false},         // bad continuation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << "case of " << c.text.size() << " bytes";
    }
}

// Blank means every character is Unicode white space, so the empty text counts as blank.
TEST(Utf8, BlankMeansUnicodeWhiteSpaceOnly) {
    EXPECT_TRUE(is_blank_utf8(""));
    EXPECT_TRUE(is_blank_utf8("   "));
    EXPECT_TRUE(is_blank_utf8("\t\n\v\f\r"));
    EXPECT_TRUE(
        is_blank_utf8("\xc2\xa0\xe3\x80\x80\xe2\x80\xa8\xc2\x85"));  // NBSP, U+3000, U+2028, NEL
    EXPECT_FALSE(is_blank_utf8(" a "));
    EXPECT_FALSE(is_blank_utf8("\xe2\x80\x8b"));  // zero-width space is not white space
    // The control character U+001F is not white space, so this text is not blank.
    EXPECT_FALSE(is_blank_utf8("\x1f"));
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Trimming stops at the first byte from either end that is not a whole white-space character,
    // so invalid bytes and zero-width spaces stay in place.
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\xc2\xa0x\xe3\x80\x80", "x"},                              // NBSP and ideographic space
        {"\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},  // zero-width space kept
        {"\xc3\xa9 ", "\xc3\xa9"},  // a multi-byte letter before the space
        {" \xff ", "\xff"},         // invalid bytes stop the trim, not cut
        {"x\x80 ", "x\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed)
            << "input of " << c.text.size() << " bytes";
    }
}

}  // namespace
}  // namespace qx

// Declared outside namespace qx, so the helpers are named with qx:: here. A sequence that the end
// of the text cuts off is called incomplete. One broken by a bad byte counts the bytes before that
// byte, as "\xE2\x82x" gives 2 bytes from index 0. Overlong, surrogate and above-range leads give
// 1 byte, because the second byte is already out of range.
TEST(Utf8ErrorText, NamesTheFirstBadSequenceLikeAStandardDecoder) {
    struct Case {
        std::string text;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"caf\xC3\xA9", std::nullopt},
        {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"x\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
        {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
        {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
        {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qx::utf8_error_text(c.text), c.error) << c.text;
        // Text is valid exactly when no error text is produced.
        EXPECT_EQ(qx::is_valid_utf8(c.text), !c.error.has_value()) << c.text;
    }
}
