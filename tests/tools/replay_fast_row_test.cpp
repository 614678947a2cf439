// The two row readers of qx-replay agree: for every line, the fixed-form reader of store rows
// together with the general reader behind it gives exactly what the general reader alone gives
// - the same reason for a bad row, the same values for a good one - and the fixed-form reader
// itself takes the rows the store writes and leaves everything unusual to the general reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "persist/rolling_store.h"
#include "qx/qx.h"
#include "replay/jsonl_row.h"
#include "replay/store_row_reader.h"

namespace replay {
namespace {

// Compares every field either reader fills, the event's fields plus venue and symbol, so a value
// one path sets and the other leaves out shows up.
void expect_same_row(const JsonlRow& a, const JsonlRow& b) {
    EXPECT_EQ(a.event.is_trade, b.event.is_trade);
    EXPECT_EQ(a.event.sequence, b.event.sequence);
    EXPECT_EQ(a.event.price, b.event.price);
    EXPECT_EQ(a.event.size, b.event.size);
    EXPECT_EQ(a.event.side, b.event.side);
    EXPECT_EQ(a.event.level, b.event.level);
    EXPECT_EQ(a.event.action, b.event.action);
    EXPECT_EQ(a.event.ts_exchange_ns, b.event.ts_exchange_ns);
    EXPECT_EQ(a.event.ts_recv_ns, b.event.ts_recv_ns);
    EXPECT_EQ(a.venue, b.venue);
    EXPECT_EQ(a.symbol, b.symbol);
}

// Both readers over one line, from rows that start out equal (and not zero, so that a field
// one reader leaves alone and the other sets shows up).
void expect_agreement(const std::string& line, RowShape shape) {
    // The seed has a non-zero level and price and a Delete action, so a reader that skips or
    // zeroes one of these fields differs from one that writes it.
    JsonlRow seed;
    seed.event.level = 7;
    seed.event.action = QX_BOOK_DELETE;
    seed.event.price = 99;
    JsonlRow both = seed;
    JsonlRow general = seed;
    // parse_jsonl_row is the fast reader backed by the general one, and parse_jsonl_row_strict is
    // the general one alone. Both return an empty string on success and a reason otherwise, and
    // the reasons must match exactly.
    const std::string why_both = parse_jsonl_row(line, shape, both);
    const std::string why_general = parse_jsonl_row_strict(line, shape, general);
    EXPECT_EQ(why_both, why_general);
    // Values are compared only when both readers accept; a refused row's contents are not checked.
    if (why_both.empty() && why_general.empty()) {
        expect_same_row(both, general);
    }
    JsonlRow fast = seed;
    // The fast reader returns only whether it took the line. When it does, the general reader must
    // accept the same line and produce the same values.
    if (read_store_row_fast(line, shape, fast)) {
        EXPECT_EQ(why_general, "") << "the fast path took a row the general reader refuses";
        expect_same_row(fast, general);
    } else {
        expect_same_row(fast, seed);  // a line it does not take leaves the row as it was
    }
}

// Builds a book update whose exchange and receive times are equal.
qx::BookUpdate book(std::int64_t price, std::int64_t size, std::uint16_t level, std::uint64_t seq,
                    std::uint64_t ts, qx::Side side, qx::BookAction action) {
    qx::BookUpdate u;
    u.side = side;
    u.level = level;
    u.price = price;
    u.size = size;
    u.action = action;
    u.sequence = seq;
    u.ts_exchange_ns = ts;
    u.ts_recv_ns = ts;
    return u;
}

// The receive time is one past the exchange time, so a reader that swaps or repeats the two
// timestamps fails the comparison.
qx::TradePrint trade(std::int64_t price, std::int64_t size, std::uint64_t seq, std::uint64_t ts,
                     qx::Side aggressor) {
    qx::TradePrint t;
    t.price = price;
    t.size = size;
    t.aggressor = aggressor;
    t.sequence = seq;
    t.ts_exchange_ns = ts;
    t.ts_recv_ns = ts + 1;
    return t;
}

// The extremes of the signed and unsigned 64-bit fields, for rows at the limits of what the
// readers must take.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUMax = std::numeric_limits<std::uint64_t>::max();

TEST(ReplayFastRow, TheStoresOwnRowsTakeTheFastPathWithTheGeneralReadersValues) {
    using qx::BookAction;
    using qx::Side;
    // Rows as the persistent store formats them: an ordinary one, all zeros with level 65535,
    // every field at its extreme, and a negative price and size.
    const std::vector<std::string> books = {
        qx::persist::format_book_row(
            book(600000, 38, 0, 1, 1767225600000506919, Side::Bid, BookAction::Upsert)),
        qx::persist::format_book_row(book(0, 0, 65535, 0, 0, Side::Ask, BookAction::Delete)),
        qx::persist::format_book_row(
            book(kMin, kMax, 1, kUMax, kUMax, Side::Ask, BookAction::Upsert)),
        qx::persist::format_book_row(book(-1, -9, 10, 10, 10, Side::Bid, BookAction::Delete)),
    };
    const std::vector<std::string> trades = {
        qx::persist::format_trade_row(trade(600001, 2, 1, 1767225600007528631, Side::Ask)),
        qx::persist::format_trade_row(trade(kMax, kMin, kUMax, kUMax - 1, Side::Bid)),
        qx::persist::format_trade_row(trade(0, 0, 0, 0, Side::Bid)),
    };
    for (const std::string& line : books) {
        SCOPED_TRACE(line);
        JsonlRow row;
        // Every row the store writes must take the fast path under its own shape.
        EXPECT_TRUE(read_store_row_fast(line, RowShape::StoreBook, row));
        expect_agreement(line, RowShape::StoreBook);
        // A book row in a trade file is not a trade row; neither reader takes it.
        expect_agreement(line, RowShape::StoreTrade);
        // Under the combined shape only agreement is checked, not which path takes the row.
        expect_agreement(line, RowShape::Combined);
    }
    for (const std::string& line : trades) {
        SCOPED_TRACE(line);
        JsonlRow row;
        EXPECT_TRUE(read_store_row_fast(line, RowShape::StoreTrade, row));
        expect_agreement(line, RowShape::StoreTrade);
        // A trade row read as a book row must be refused alike by both paths.
        expect_agreement(line, RowShape::StoreBook);
    }
}

// Store rows with one thing changed. Each is left to the general reader (`fast` false) or
// still in the store's form (`fast` true); either way both paths must agree.
TEST(ReplayFastRow, UnusualLinesGetTheGeneralReadersOutcome) {
    // Hand-written rows in the exact form the store writes, one book and one trade, which the fast
    // path must take as they stand.
    const std::string b =
        R"({"schema":1,"seq":3,"side":"Bid","level":1,"price":-5,"size":57,"action":"Upsert","ts_exchange_ns":10,"ts_recv_ns":20})";
    const std::string t =
        R"({"schema":1,"seq":2,"price":7,"size":8,"aggressor":"Ask","ts_exchange_ns":1,"ts_recv_ns":2})";
    // Replaces the first occurrence of from with to. A pattern that is not found fails the test
    // and leaves the line unchanged, rather than passing silently.
    auto with = [](std::string line, const std::string& from, const std::string& to) {
        const auto at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? line : line.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string line;
        RowShape shape;
        bool fast;
    };
    // fast is true only where the line keeps the store's exact form: extreme int64 prices, the
    // unsigned maximum seq, zero, a negative size and level 65535. Signs on unsigned fields, -0,
    // leading zeros, fractions, exponents, spaces, escapes, extra or repeated keys and any cut go
    // to the general reader.
    const Case cases[] = {
        {"book row as written", b, RowShape::StoreBook, true},
        {"trade row as written", t, RowShape::StoreTrade, true},
        {"keys reordered", with(t, R"("price":7,"size":8)", R"("size":8,"price":7)"),
         RowShape::StoreTrade, false},
        {"no schema", with(t, R"("schema":1,)", ""), RowShape::StoreTrade, false},
        {"schema 2", with(t, R"("schema":1)", R"("schema":2)"), RowShape::StoreTrade, false},
        {"schema 1.0", with(t, R"("schema":1)", R"("schema":1.0)"), RowShape::StoreTrade, false},
        {"space after a colon", with(t, R"("size":8)", R"("size": 8)"), RowShape::StoreTrade,
         false},
        {"space before the brace", with(t, "}", " }"), RowShape::StoreTrade, false},
        {"trailing space", t + " ", RowShape::StoreTrade, false},
        {"trailing carriage return", t + "\r", RowShape::StoreTrade, false},
        {"leading space", " " + t, RowShape::StoreTrade, false},
        {"text after the row", t + "x", RowShape::StoreTrade, false},
        {"two rows on a line", t + t, RowShape::StoreTrade, false},
        {"escaped side text", with(b, R"("Bid")", R"("\u0042id")"), RowShape::StoreBook, false},
        {"escaped key", with(b, R"("level")", R"("lev\u0065l")"), RowShape::StoreBook, false},
        {"extra key", with(t, "}", R"(,"note":"x"})"), RowShape::StoreTrade, false},
        {"duplicate key", with(t, "}", R"(,"size":9})"), RowShape::StoreTrade, false},
        {"side in lower case", with(b, R"("Bid")", R"("bid")"), RowShape::StoreBook, false},
        {"unknown action", with(b, "Upsert", "Modify"), RowShape::StoreBook, false},
        {"unknown aggressor", with(t, R"("Ask")", R"("Buy")"), RowShape::StoreTrade, false},
        {"aggressor as a number", with(t, R"("Ask")", "1"), RowShape::StoreTrade, false},
        {"side text with a tail", with(b, R"("Bid")", R"("Bidx")"), RowShape::StoreBook, false},
        {"price at the minimum", with(b, "-5", "-9223372036854775808"), RowShape::StoreBook, true},
        {"price below the minimum", with(b, "-5", "-9223372036854775809"), RowShape::StoreBook,
         false},
        {"price at the maximum", with(b, "-5", "9223372036854775807"), RowShape::StoreBook, true},
        {"price above the maximum", with(b, "-5", "9223372036854775808"), RowShape::StoreBook,
         false},
        {"seq at the unsigned maximum", with(t, R"("seq":2)", R"("seq":18446744073709551615)"),
         RowShape::StoreTrade, true},
        {"seq beyond 64 bits", with(t, R"("seq":2)", R"("seq":18446744073709551616)"),
         RowShape::StoreTrade, false},
        {"seq far beyond 64 bits", with(t, R"("seq":2)", R"("seq":99999999999999999999999)"),
         RowShape::StoreTrade, false},
        {"negative seq", with(t, R"("seq":2)", R"("seq":-2)"), RowShape::StoreTrade, false},
        {"negative timestamp", with(t, R"("ts_recv_ns":2)", R"("ts_recv_ns":-2)"),
         RowShape::StoreTrade, false},
        {"negative size", with(t, R"("size":8)", R"("size":-8)"), RowShape::StoreTrade, true},
        {"minus zero", with(t, R"("size":8)", R"("size":-0)"), RowShape::StoreTrade, false},
        {"leading zero", with(t, R"("size":8)", R"("size":08)"), RowShape::StoreTrade, false},
        {"zero", with(t, R"("size":8)", R"("size":0)"), RowShape::StoreTrade, true},
        {"fraction", with(t, R"("size":8)", R"("size":8.0)"), RowShape::StoreTrade, false},
        {"exponent", with(t, R"("size":8)", R"("size":8e0)"), RowShape::StoreTrade, false},
        {"plus sign", with(t, R"("size":8)", R"("size":+8)"), RowShape::StoreTrade, false},
        {"no digits", with(t, R"("size":8)", R"("size":-)"), RowShape::StoreTrade, false},
        {"level at 65535", with(b, R"("level":1)", R"("level":65535)"), RowShape::StoreBook, true},
        {"level at 65536", with(b, R"("level":1)", R"("level":65536)"), RowShape::StoreBook, false},
        {"negative level", with(b, R"("level":1)", R"("level":-1)"), RowShape::StoreBook, false},
        {"size as text", with(t, R"("size":8)", R"("size":"8")"), RowShape::StoreTrade, false},
        {"null size", with(t, R"("size":8)", R"("size":null)"), RowShape::StoreTrade, false},
        {"cut after a number", t.substr(0, t.find(",\"aggressor\"")), RowShape::StoreTrade, false},
        {"cut inside a text", t.substr(0, t.find("Ask") + 2), RowShape::StoreTrade, false},
        {"cut before the brace", t.substr(0, t.size() - 1), RowShape::StoreTrade, false},
        {"empty line", "", RowShape::StoreTrade, false},
        {"just a brace", "{", RowShape::StoreBook, false},
        {"invalid UTF-8 in a text", with(t, "Ask", "A\xff"), RowShape::StoreTrade, false},
        {"NUL inside the row", with(t, ",\"price\"", std::string("\0,\"price\"", 9)),
         RowShape::StoreTrade, false},
        {"trade row in a book file", t, RowShape::StoreBook, false},
        {"book row in a trade file", b, RowShape::StoreTrade, false},
        {"combined trade row", with(t, "}", R"(,"venue":"X","symbol":"Y"})"), RowShape::Combined,
         false},
        {"combined row with an escaped symbol",
         with(t, "}", R"(,"venue":"X","symbol":"\u00e9\n"})"), RowShape::Combined, false},
    };
    // Each case checks the fast reader's verdict on its own, then that both paths agree. The NUL
    // case builds its string with an explicit length of 9, so the embedded NUL stays in the line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonlRow row;
        EXPECT_EQ(read_store_row_fast(c.line, c.shape, row), c.fast);
        expect_agreement(c.line, c.shape);
    }
}

// Every cut of a store row - the last line of a file still being written - gets the same
// reason from both paths.
TEST(ReplayFastRow, EveryTruncationAgrees) {
    // A book row with a negative price and a Delete action, and a trade row at the extremes, both
    // as the store formats them.
    const std::string rows[] = {
        qx::persist::format_book_row(
            book(-600000, 38, 3, 17, 1767225600000506919, qx::Side::Ask, qx::BookAction::Delete)),
        qx::persist::format_trade_row(trade(kMin, kMax, kUMax, 5, qx::Side::Ask)),
    };
    for (const std::string& line : rows) {
        // n runs from 0 to the full length inclusive, covering the empty line and the whole row.
        // Each prefix is tried under both store shapes, so a cut trade row read as a book row is
        // covered too.
        for (std::size_t n = 0; n <= line.size(); ++n) {
            SCOPED_TRACE(line.substr(0, n));
            expect_agreement(line.substr(0, n), RowShape::StoreBook);
            expect_agreement(line.substr(0, n), RowShape::StoreTrade);
        }
    }
}

}  // namespace
}  // namespace replay
