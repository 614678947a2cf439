// The strict TOML reader on input that reached undefined behaviour inside the TOML library.
//
// Non-ASCII characters: the library's test "is this horizontal white space?" had no answer for
// most code points in U+00A1..U+0499, U+2C8E..U+3057 and U+FC06..U+FEFE (it reached an
// unreachable point instead of answering "no"), and the parser asks it wherever white space may
// follow: between tokens, after a bare value, after a backslash in a multi-line basic string.
// These tests run under UndefinedBehaviorSanitizer in the sanitizer build, where the old
// behaviour stops the program.
//
// A table header whose name starts with a character that cannot start a key broke an
// assumption the parser hands the optimiser; that is not visible to a sanitizer, and the test
// pins the error the parser then gives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "helpers/scratch_dir.h"
#include "runtime/config/config_loader.h"
#include "runtime/config/strict_readers.h"

namespace qx {
namespace {

TEST(StrictTomlLibraryFaults, CharactersWhereWhiteSpaceMayStandAreSyntaxErrors) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"e acute as a value", "a = \xC3\xA9\n"},
        {"U+FEDF after a bare key", "g\xEF\xBB\x9F"},
        {"U+00A1, first of the lowest range", "a = \xC2\xA1\n"},
        {"U+0499, last of the lowest range", "a = \xD2\x99\n"},
        {"U+2C8E, first of the middle range", "a = \xE2\xB2\x8E\n"},
        {"U+2FFF, just below the ideographic space", "a = \xE2\xBF\xBF\n"},
        {"U+3001, just above the ideographic space", "a = \xE3\x80\x81\n"},
        {"U+3057, last of the middle range", "a = \xE3\x81\x97\n"},
        {"U+FC06, first of the highest range", "a = \xEF\xB0\x86\n"},
        {"U+FEFE, just below the byte-order mark", "a = \xEF\xBB\xBE\n"},
        {"after a number", "a = 1\xC3\xA9\n"},
        {"after a boolean", "a = true\xC3\xA9\n"},
        {"after a date", "a = 1979-05-27\xC3\xA9\n"},
        {"in a bare key", "\xC3\xA9 = 1\n"},
        {"after a backslash in a multi-line string", "a = \"\"\"\\\xC3\xA9\"\"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = read_strict_toml(c.text);
        EXPECT_FALSE(r);
    }
}

TEST(StrictTomlLibraryFaults, SuchCharactersInStringsAndCommentsStillRead) {
    // U+00E9, U+0416, U+3042 and U+FC06 in every string form, a quoted key and a comment; the
    // app_name line has one right after a line-ending backslash, where the parser skips white
    // space and so asks the question too.
    const std::string text =
        "# caf\xC3\xA9 \xEF\xB0\x86\n"
        "instance_id = \"caf\xC3\xA9 \xD0\x96 \xE3\x81\x82 \xEF\xB0\x86\"  # \xC3\xA9\n"
        "data_root = 'd\xC3\xA9j\xC3\xA0'\n"
        "app_name = \"\"\"\xC3\xA9\\\n  \xC3\xA9\"\"\"\n"
        "endpoint = '''\xC3\xA9\\\xC3\xA9'''\n"
        "\"k\xC3\xA9y\" = 1\n";
    const auto r = read_strict_toml(text);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->instance_id, "caf\xC3\xA9 \xD0\x96 \xE3\x81\x82 \xEF\xB0\x86");
    EXPECT_EQ(r->data_root, "d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(r->app_name, "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(r->endpoint, "\xC3\xA9\\\xC3\xA9");
}

TEST(StrictTomlLibraryFaults, TableHeaderNameThatCannotStartAKeyIsASyntaxError) {
    for (const char* text : {"[.adapter]\nprovider = \"mock\"\n", "[[.x]]\n", "[ =]\n"}) {
        SCOPED_TRACE(text);
        const auto r = read_strict_toml(text);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("expected bare key starting character or string delimiter"),
                  std::string::npos)
            << r.error();
    }
}

TEST(StrictTomlLibraryFaults, RejectedFileLoadsThroughTheLegacyReaderWithAWarning) {
    qx_test::ScratchDir dir;
    const std::string path = dir / "c.toml";
    std::ofstream(path, std::ios::binary) << "audit_max_files = 7\na = \xC3\xA9\n";
    const auto r = load_engine_config_report_from_path(path);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(r->used_legacy_fallback);
    ASSERT_TRUE(r->warning);
    EXPECT_NE(r->warning->find("line 2"), std::string::npos) << *r->warning;
    EXPECT_EQ(r->config.audit_max_files, 7u);
}

}  // namespace
}  // namespace qx
