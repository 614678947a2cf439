// qx-replay's JSON-lines row reader: which rows it takes, that it takes their numbers as
// written, and why it refuses the others. A number outside its field's range (the engine's
// type for the field) makes the row bad - skipped and counted - instead of being replayed with
// a wrapped value.
#include <gtest/gtest.h>

#include <string>

#include "qx/qx.h"
#include "replay/jsonl_row.h"

namespace replay {
namespace {

// A store-shaped book row with no venue or symbol. level, seq and price are spliced in as raw JSON
// text, so a test can pass literals out of range, fractional or of the wrong type. `rest` adds
// fields before the closing brace.
std::string book_row(const std::string& level, const std::string& seq = "1",
                     const std::string& price = "100", const std::string& rest = "") {
    return R"({"schema":1,"seq":)" + seq + R"(,"side":"Bid","level":)" + level + R"(,"price":)" +
           price + R"(,"size":5,"action":"Upsert","ts_exchange_ns":10,"ts_recv_ns":20)" + rest +
           "}";
}

std::string trade_row(const std::string& size, const std::string& ts_recv = "2",
                      const std::string& aggressor = "\"Ask\"") {
    // The aggressor is raw JSON, quotes included. ts_exchange_ns is fixed at 1 and ts_recv_ns is
    // spliced in as given.
    return R"({"schema":1,"seq":2,"price":7,"size":)" + size + R"(,"aggressor":)" + aggressor +
           R"(,"ts_exchange_ns":1,"ts_recv_ns":)" + ts_recv + "}";
}

TEST(ReplayJsonlRow, NumbersAtTheEdgesOfTheirFieldsAreTakenAsWritten) {
    JsonlRow row;
    // An empty returned string means the row was taken. The values are the extremes: 65535 for the
    // level, UINT64_MAX for the sequence and INT64_MIN for the price.
    ASSERT_EQ(parse_jsonl_row(book_row("65535", "18446744073709551615", "-9223372036854775808"),
                              RowShape::StoreBook, row),
              "");
    EXPECT_EQ(row.event.level, 65535u);
    EXPECT_EQ(row.event.sequence, UINT64_MAX);
    EXPECT_EQ(row.event.price, INT64_MIN);
    EXPECT_FALSE(row.event.is_trade);
    EXPECT_EQ(row.event.size, 5);
    EXPECT_EQ(row.event.ts_recv_ns, 20u);

    // The same JsonlRow is reused, and a store trade carries the largest signed size and unsigned
    // receive time.
    ASSERT_EQ(parse_jsonl_row(trade_row("9223372036854775807", "18446744073709551615"),
                              RowShape::StoreTrade, row),
              "");
    EXPECT_EQ(row.event.size, INT64_MAX);
    EXPECT_EQ(row.event.ts_recv_ns, UINT64_MAX);
}

TEST(ReplayJsonlRow, BadRowsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::string line;
        RowShape shape;
        std::string reason;  // a part of the reason given
    };
    // Each range case lies one past an edge of the first test. 70000 exceeds 65535,
    // 9223372036854775808 is INT64_MAX + 1, -9223372036854775809 is INT64_MIN - 1, and
    // 18446744073709551616 is UINT64_MAX + 1. In the schema case, character 10 of book_row is the
    // schema's digit, so the row reads "schema":2.
    const Case cases[] = {
        {"level above 65535", book_row("70000"), RowShape::StoreBook,
         "\"level\" is out of range (0 to 65535)"},
        {"negative level", book_row("-1"), RowShape::StoreBook, "\"level\" is out of range"},
        {"negative sequence", book_row("0", "-1"), RowShape::StoreBook,
         "\"seq\" is out of range (0 to 18446744073709551615)"},
        {"price above the signed range", book_row("0", "1", "9223372036854775808"),
         RowShape::StoreBook,
         "\"price\" is out of range (-9223372036854775808 to 9223372036854775807)"},
        {"size above the signed range", trade_row("9223372036854775808"), RowShape::StoreTrade,
         "\"size\" is out of range"},
        {"size beyond 64 bits", trade_row("99999999999999999999999"), RowShape::StoreTrade,
         "\"size\" is out of range"},
        {"price below the signed range", book_row("0", "1", "-9223372036854775809"),
         RowShape::StoreBook, "\"price\" is out of range"},
        {"negative timestamp", trade_row("1", "-5"), RowShape::StoreTrade,
         "\"ts_recv_ns\" is out of range"},
        {"timestamp beyond 64 bits", trade_row("1", "18446744073709551616"), RowShape::StoreTrade,
         "\"ts_recv_ns\" is out of range"},
        {"fractional level", book_row("1.5"), RowShape::StoreBook,
         "\"level\" is not an integer: 1.5"},
        {"size as text", trade_row("\"5\""), RowShape::StoreTrade,
         "\"size\" is not an integer: \"5\""},
        {"unknown aggressor", trade_row("1", "2", "\"Buy\""), RowShape::StoreTrade,
         "unknown \"aggressor\" \"Buy\" (Bid or Ask)"},
        {"unknown action",
         R"({"seq":1,"side":"Ask","level":0,"price":1,"size":1,"action":"Modify","ts_exchange_ns":1,"ts_recv_ns":1})",
         RowShape::StoreBook, "unknown \"action\" \"Modify\" (Upsert or Delete)"},
        {"side in lower case", R"({"seq":1,"side":"bid","level":0})", RowShape::StoreBook,
         "missing \"price\""},
        {"unknown schema", book_row("0", "1", "100", R"(,"x":0)").replace(10, 1, "2"),
         RowShape::StoreBook, "unknown \"schema\" 2 (1)"},
        {"invalid UTF-8 in a text", "{\"seq\":1,\"aggressor\":\"A\xff\"}", RowShape::StoreTrade,
         "not valid JSON: "},
        {"not JSON", "seq=1", RowShape::StoreTrade, "not valid JSON: parse error at column 1"},
        {"an array", "[1,2]", RowShape::StoreTrade, "not a JSON object"},
        {"cut in the middle", trade_row("1").substr(0, 30), RowShape::StoreTrade, "not valid JSON"},
        {"combined row without symbol", R"({"venue":"X","seq":1})", RowShape::Combined,
         "missing \"symbol\""},
        {"combined row with a numeric venue", R"({"venue":7,"symbol":"Y"})", RowShape::Combined,
         "\"venue\" is not a string: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonlRow row;
        const std::string why = parse_jsonl_row(c.line, c.shape, row);
        // The reason is matched as a substring. A row that was taken returns "", which contains no
        // non-empty reason, so each case here must be refused.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(ReplayJsonlRow, ShapesDecideTheKindAndTheInstrument) {
    const std::string trade =
        R"({"seq":2,"price":7,"size":1,"aggressor":"Ask","ts_exchange_ns":1,"ts_recv_ns":2)";
    JsonlRow row;
    ASSERT_EQ(parse_jsonl_row(trade + "}", RowShape::StoreTrade, row), "");
    EXPECT_TRUE(row.event.is_trade);
    // For a trade, the side comes from the aggressor.
    EXPECT_EQ(row.event.side, QX_SIDE_ASK);
    // Store shapes name no instrument, so venue is left empty.
    EXPECT_TRUE(row.venue.empty());

    // A Combined row must carry a venue and a symbol, and this one has neither.
    EXPECT_NE(parse_jsonl_row(trade + "}", RowShape::Combined, row), "") << "names no instrument";
    // The row is reset so the venue and symbol checked next come only from the Combined parse.
    row = {};
    ASSERT_EQ(
        parse_jsonl_row(trade + R"(,"venue":"X","symbol":"\u00e9"})", RowShape::Combined, row), "");
    EXPECT_TRUE(row.event.is_trade);
    EXPECT_EQ(row.venue, "X");
    EXPECT_EQ(row.symbol, "\xC3\xA9");

    // A trade row lacks the side and level a book row needs.
    EXPECT_NE(parse_jsonl_row(trade + "}", RowShape::StoreBook, row), "") << "no side or level";
    EXPECT_NE(parse_jsonl_row("[1,2]", RowShape::StoreTrade, row), "");
    // Without the closing brace the text is not complete JSON.
    EXPECT_NE(parse_jsonl_row(trade, RowShape::StoreTrade, row), "") << "unterminated";
}

}  // namespace
}  // namespace replay
