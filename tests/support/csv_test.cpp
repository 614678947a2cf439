// Splitting a comma-separated configuration list: pieces trimmed of Unicode white space, empty
// pieces dropped wherever they stand, order kept, quotes and inner spaces left alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/csv.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(CsvList, SplitsTrimsAndDropsEmptyPieces) {
    struct Case {
        std::string_view text;
        Tokens want;
    };
    const Case cases[] = {
        {"a, b,,c ,", {"a", "b", "c"}},
        {"", {}},
        {" , \t,", {}},
        {"x y", {"x y"}},  // inner spaces stay
        {"one", {"one"}},
        {",", {}},
        {",a", {"a"}},  // leading comma
        {"a,", {"a"}},  // trailing comma
        {"a,,,b", {"a", "b"}},
        {"\ta\n,\r b \v", {"a", "b"}},
        {"\xC2\xA0secret\xE3\x80\x80, token", {"secret", "token"}},  // no-break and ideographic
        {"'a,b'", {"'a", "b'"}},                                     // quotes mean nothing
        {"b,a,b", {"b", "a", "b"}},                                  // order and repeats kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qx::parse_csv(c.text), c.want) << "text: \"" << c.text << '"';
    }
}

}  // namespace
