// qx-replay's JSON-lines row reader: which rows it takes and that it takes their numbers as
// written. A number outside its field's range makes the row unreadable (it is skipped and
// counted) instead of being replayed with a wrapped value.
#include <gtest/gtest.h>

#include <string>

#include "replay/jsonl_input.h"

namespace replay {
namespace {

std::string book_row(const std::string& level, const std::string& seq = "1",
                     const std::string& price = "100") {
    return R"({"schema":1,"seq":)" + seq + R"(,"side":"Bid","level":)" + level +
           R"(,"price":)" + price +
           R"(,"size":5,"action":"Upsert","ts_exchange_ns":10,"ts_recv_ns":20})";
}

TEST(ReplayJsonlRow, NumbersAtTheEdgesOfTheirFieldsAreTakenAsWritten) {
    JsonlRow row;
    ASSERT_TRUE(parse_jsonl_row(book_row("65535", "18446744073709551615",
                                         "-9223372036854775808"),
                                RowShape::StoreBook, row));
    EXPECT_EQ(row.event.level, 65535u);
    EXPECT_EQ(row.event.sequence, UINT64_MAX);
    EXPECT_EQ(row.event.price, INT64_MIN);
    EXPECT_FALSE(row.event.is_trade);
    EXPECT_EQ(row.event.size, 5);
    EXPECT_EQ(row.event.ts_recv_ns, 20u);
}

TEST(ReplayJsonlRow, NumbersOutsideTheirFieldAreUnreadable) {
    struct Case {
        const char* what;
        std::string line;
    };
    const Case cases[] = {
        {"level above 65535", book_row("70000")},
        {"negative level", book_row("-1")},
        {"negative sequence", book_row("0", "-1")},
        {"price above the signed range", book_row("0", "1", "9223372036854775808")},
        {"fractional level", book_row("1.5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonlRow row;
        EXPECT_FALSE(parse_jsonl_row(c.line, RowShape::StoreBook, row));
    }
}

TEST(ReplayJsonlRow, ShapesDecideTheKindAndTheInstrument) {
    const std::string trade =
        R"({"seq":2,"price":7,"size":1,"aggressor":"Ask","ts_exchange_ns":1,"ts_recv_ns":2)";
    JsonlRow row;
    ASSERT_TRUE(parse_jsonl_row(trade + "}", RowShape::StoreTrade, row));
    EXPECT_TRUE(row.event.is_trade);
    EXPECT_EQ(row.event.side, 1u);
    EXPECT_TRUE(row.venue.empty());

    EXPECT_FALSE(parse_jsonl_row(trade + "}", RowShape::Combined, row)) << "names no instrument";
    row = {};
    ASSERT_TRUE(
        parse_jsonl_row(trade + R"(,"venue":"X","symbol":"\u00e9"})", RowShape::Combined, row));
    EXPECT_TRUE(row.event.is_trade);
    EXPECT_EQ(row.venue, "X");
    EXPECT_EQ(row.symbol, "\xC3\xA9");

    EXPECT_FALSE(parse_jsonl_row(trade + "}", RowShape::StoreBook, row)) << "no side or level";
    EXPECT_FALSE(parse_jsonl_row("[1,2]", RowShape::StoreTrade, row));
    EXPECT_FALSE(parse_jsonl_row(trade, RowShape::StoreTrade, row)) << "unterminated";
}

}  // namespace
}  // namespace replay
