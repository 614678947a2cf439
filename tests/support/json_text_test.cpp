// JSON escaping, number printing and the document builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "support/json_escape.h"
#include "support/json_writer.h"
#include "support/number_format.h"

namespace qx {
namespace {

TEST(EscapeJson, TableOfCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The NUL case is built with an explicit length, since a literal used as a C string would end
    // at the embedded zero.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a\"b", "a\\\"b"},
        {"back\\slash", "back\\\\slash"},
        {"\\\"", "\\\\\\\""},
        {"line\nfeed", "line\\nfeed"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"form\ffeed", "form\\u000cfeed"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x01\x1f", "\\u0001\\u001f"},
        {"\x7f", "\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        // Escapes made by later replacements are not doubled again.
        {"\\n", "\\\\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_json(c.in), c.out) << "input: " << c.in;
    }
}

TEST(EscapeJson, RulesDifferOnlyWhereTheyShould) {
    struct Case {
        std::string in;
        std::string c0;    // C0Controls
        std::string all;   // AllControls
        std::string utf8;  // ValidUtf8
    };
    const std::string replacement = "\xef\xbf\xbd";
    const Case cases[] = {
        {"a\"\\\n\r\t", "a\\\"\\\\\\n\\r\\t", "a\\\"\\\\\\n\\r\\t", "a\\\"\\\\\\n\\r\\t"},
        {"\b\f\x01", "\\u0008\\u000c\\u0001", "\\u0008\\u000c\\u0001", "\\b\\f\\u0001"},
        {"\x7f", "\x7f", "\\u007f", "\x7f"},
        {"\xc2\x85\xc3\xa9", "\xc2\x85\xc3\xa9", "\\u0085\xc3\xa9", "\xc2\x85\xc3\xa9"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        // Ill-formed UTF-8: a stray continuation byte, an overlong form, a surrogate, a lead byte
        // cut short by ASCII and a sequence cut short by the end of the text.
        {"a\x80z", "a\x80z", "a\x80z", "a" + replacement + "z"},
        {"\xc0\xaf", "\xc0\xaf", "\xc0\xaf", replacement + replacement},
        {"\xed\xa0\x80", "\xed\xa0\x80", "\xed\xa0\x80", replacement + replacement + replacement},
        {"\xe2\x82x", "\xe2\x82x", "\xe2\x82x", replacement + "x"},
        {"x\xf0\x9f\x98", "x\xf0\x9f\x98", "x\xf0\x9f\x98", "x" + replacement},
    };
    // Each mode appends to its own empty string, so each output holds that mode's escaping alone.
    for (const Case& c : cases) {
        std::string c0;
        std::string all;
        std::string utf8;
        append_escaped_json(c0, c.in, JsonEscaping::C0Controls);
        append_escaped_json(all, c.in, JsonEscaping::AllControls);
        append_escaped_json(utf8, c.in, JsonEscaping::ValidUtf8);
        EXPECT_EQ(c0, c.c0) << c.in;
        EXPECT_EQ(all, c.all) << c.in;
        EXPECT_EQ(utf8, c.utf8) << c.in;
    }
}

// format_f64_shortest never uses exponent form. So 1e21 prints as 22 digits and 1e-7 as six zeros
// after the point. Whole values have no fractional part, and the non-finite values print as NaN,
// inf and -inf.
TEST(NumberFormat, ShortestRoundTripNeverExponent) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {100.0, "100"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
        {0.1, "0.1"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789.125, "123456789.125"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_f64_shortest(c.value), c.text);
    }
}

// The values sit at the edges of the double range: the smallest subnormal, the smallest normal,
// the largest finite, and values that need many significant digits. Each must print without an
// exponent and parse back equal with strtod.
TEST(NumberFormat, ShortestTextReadsBackToTheSameDouble) {
    const double values[] = {5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             0.30000000000000004,
                             9007199254740993.0,
                             1e15 + 0.3};
    for (double v : values) {
        const std::string text = format_f64_shortest(v);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    }
}

// Rounding goes to the given number of decimals: 2.345678 at 2 gives 2.35. -0.5 at 0 decimals
// keeps its sign as "-0", and 1e21 is written out in full.
TEST(NumberFormat, FixedDecimals) {
    EXPECT_EQ(format_f64_fixed(1.0, 4), "1.0000");
    EXPECT_EQ(format_f64_fixed(2.345678, 2), "2.35");
    EXPECT_EQ(format_f64_fixed(-0.5, 0), "-0");
    EXPECT_EQ(format_f64_fixed(1e21, 1), "1000000000000000000000.0");
    EXPECT_EQ(format_f64_fixed(std::nan(""), 3), "NaN");
    EXPECT_EQ(format_f64_fixed(-INFINITY, 3), "-inf");
}

// The writer supplies commas and colons itself, in call order. f64 uses the shortest form,
// f64_fixed pads 2.0 to 2.00, u64 keeps the full unsigned maximum, and raw text goes in unchanged.
TEST(JsonWriter, NestedDocumentWithFixedOrder) {
    JsonWriter w;
    w.begin_object();
    w.key("venue").string("X\"1");
    w.key("n").i64(-3);
    w.key("u").u64(18446744073709551615ULL);
    w.key("ok").boolean(true);
    w.key("none").null();
    w.key("levels").begin_array();
    w.begin_object().key("p").f64(1.5).end_object();
    w.begin_object().key("p").f64_fixed(2.0, 2).end_object();
    w.end_array();
    w.key("empty").begin_array().end_array();
    w.key("raw").raw("{}");
    w.end_object();
    EXPECT_EQ(w.str(), R"({"venue":"X\"1","n":-3,"u":18446744073709551615,"ok":true,"none":null,)"
                       R"("levels":[{"p":1.5},{"p":2.00}],"empty":[],"raw":{}})");
}

// Unlike format_f64_shortest, a whole value keeps ".0" and negative zero keeps its sign. Exponent
// form starts below 1e-4 and from 1e15 up, with at least two exponent digits and an explicit sign.
TEST(NumberFormat, FloatingPointLiteral) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {-2.5, "-2.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.75e-6, "1.75e-06"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1e+15"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_f64_literal(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

// The indented, UTF-8-repairing style is the layout the replay summary has always had (the
// one nlohmann's dump(2, ' ', false, replace) gives); the writer must match it byte for byte.
TEST(JsonWriter, IndentedStyleMatchesTheReplaySummaryLayout) {
    const JsonStyle style{JsonEscaping::ValidUtf8, 2};
    JsonWriter w(style);
    // The ordered_json document gets the same keys in the same order as the writer, so the two
    // texts can be compared whole.
    nlohmann::ordered_json expected;
    w.begin_object();
    w.key("events").u64(21803);
    expected["events"] = std::uint64_t{21803};
    w.key("delta").i64(-45);
    expected["delta"] = std::int64_t{-45};
    // Empty containers are included because the indented layout prints them as [] and {} with no
    // inner line break, which the writer must match.
    w.key("empty_list").begin_array().end_array();
    expected["empty_list"] = nlohmann::ordered_json::array();
    w.key("empty_object").begin_object().end_object();
    expected["empty_object"] = nlohmann::ordered_json::object();
    // nlohmann dumps NaN as null, so in this style f64_literal must give null here, although
    // append_f64_literal on its own prints NaN.
    w.key("nan").f64_literal(std::nan(""));
    expected["nan"] = std::nan("");
    w.key("rows").begin_array();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // The texts mix control bytes, 0x7f, ill-formed UTF-8 and valid multi-byte text, so the
    // escaping and replacement rules are compared as well.
    const std::string texts[] = {"plain", "tab\there\b\f\x01\x7f", "bad \xff\xc3 \xe2\x82",
                                 "caf\xc3\xa9 \xf0\x9f\x98\x80"};
    for (const std::string& t : texts) {
        w.begin_object().key("text").string(t).key("ok").boolean(true).key("x").null().end_object();
        rows.push_back({{"text", t}, {"ok", true}, {"x", nullptr}});
    }
    w.end_array();
    expected["rows"] = rows;
    w.key("values").begin_array();
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    // The values cross the literal's switch to exponent form at both ends and include negative
    // zero.
    for (const double v : {0.0, -0.0, 1.75e-06, 0.0001, 100.0, 1e15, 2826826.993987207, -7468.0}) {
        w.f64_literal(v);
        values.push_back(v);
    }
    w.end_array();
    expected["values"] = values;
    w.end_object();
    EXPECT_EQ(w.str(),
              expected.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Over doubles of every magnitude the literal is the old summary's text, except where that
// printer chose digits that are not the shortest or not the closest ones that read back (about
// one double in a thousand): there it is no longer and reads back to the same double.
TEST(NumberFormat, FloatingPointLiteralAgreesWithTheOldSummaryPrinter) {
    // The fixed seed gives the same 20000 values on every run. Even steps reinterpret random bits
    // as a double and skip non-finite ones. Odd steps take an integer in -1000000..1000000 times a
    // power of ten from 1e-25 to 1e14.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        double v = 0;
        if (i % 2 == 0) {
            const std::uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v)) {
                continue;
            }
        } else {
            v = static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) *
                std::pow(10.0, static_cast<int>(rng() % 40) - 25);
        }
        std::string ours;
        append_f64_literal(ours, v);
        const std::string theirs = nlohmann::json(v).dump();
        // Where the texts differ, ours must be no longer, both must read back to v, and ours must
        // still hold a point or exponent so it does not read as an integer.
        if (ours != theirs) {
            EXPECT_LE(ours.size(), theirs.size()) << theirs;
            EXPECT_EQ(std::strtod(ours.c_str(), nullptr), v) << ours;
            EXPECT_EQ(std::strtod(theirs.c_str(), nullptr), v) << theirs;
            EXPECT_NE(ours.find_first_of(".e"), std::string::npos) << ours;
        }
    }
}

}  // namespace
}  // namespace qx
