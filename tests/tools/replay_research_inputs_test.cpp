// qx-replay reading research data: CSV files of trades and book updates through a column
// mapping, and LOBSTER message and order-book files. Good rows must reach the engine as the
// same events the same data gives in the store's own form; bad rows follow the store reader's
// rules; a mapping that is malformed or does not fit a file is refused before any replay.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "replay_tool_run.h"

namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

using qx_test::put;
using qx_test::slurp;
using qx_test::ToolRun;

// Every sample time below is an offset from this value; iso_text subtracts it, so any time passed
// there must not be below it.
constexpr std::uint64_t kT0 = 1'767'225'600'000'000'000ull;  // 2026-01-01T00:00:00Z

// Each replay first deletes the summary and feature files of the run before, so a file found
// afterwards was written by this run; the refusal test depends on that.
class ResearchInputs : public qx_test::ReplayBinaryTest {
  protected:
    // Replays with --quiet, a JSON summary and a feature series after every trade; the summary
    // (null when none was written) and the feature rows.
    json replay(const std::string& args, ToolRun& r, std::string* features = nullptr) {
        const std::string out = dir / "summary.json";
        const std::string csv = dir / "features.csv";
        // Without these removals a case that writes nothing would read the last case's output and
        // pass or fail on stale data.
        stdfs::remove(out);
        stdfs::remove(csv);
        // The feature series is written as the events arrive, so comparing its text checks the
        // events' values and their order, not only how many there were.
        r = run("--quiet --json " + out + " --features " + csv + " --every event " + args);
        // Callers that pass no pointer can still read features.csv themselves afterwards, as the
        // LOBSTER offset check does.
        if (features) {
            *features = stdfs::exists(csv) ? slurp(csv) : "";
        }
        // A null json means no summary was written; the refusal cases check for exactly that.
        return stdfs::exists(out) ? json::parse(slurp(out)) : json();
    }
};

// ---- the events of the comparisons, in the store's own form ------------------------------

struct Book {
    // One time serves as both the exchange and the receive time of the row store_row writes.
    std::uint64_t ts;
    int side;  // 0 Bid, 1 Ask
    int level;
    std::int64_t price;
    std::int64_t size;
    int action;  // 0 Upsert, 1 Delete
};

// Same layout as Book: ts becomes both timestamps of the row.
struct Trade {
    std::uint64_t ts;
    std::int64_t price;
    std::int64_t size;
    int aggressor;  // 0 Bid, 1 Ask (a buy)
};

// Any value other than 0 gives "Ask", so callers must keep to 0 and 1.
const char* side_text(int side) {
    return side == 0 ? "Bid" : "Ask";
}

// A combined row (it names its instrument) with sequence 0, as the readers under test give.
std::string store_row(const std::string& venue, const std::string& symbol, const Book& b) {
    // The row names its venue and symbol and carries seq 0, so it stands alone in a single
    // reference file without a per-instrument directory.
    return R"({"venue":")" + venue + R"(","symbol":")" + symbol + R"(","seq":0,"side":")" +
           side_text(b.side) + R"(","level":)" + std::to_string(b.level) + R"(,"price":)" +
           std::to_string(b.price) + R"(,"size":)" + std::to_string(b.size) + R"(,"action":")" +
           (b.action == 0 ? "Upsert" : "Delete") + R"(","ts_exchange_ns":)" + std::to_string(b.ts) +
           R"(,"ts_recv_ns":)" + std::to_string(b.ts) + "}\n";
}

// Same form as the book row, with aggressor in place of side, level and action.
std::string store_row(const std::string& venue, const std::string& symbol, const Trade& t) {
    return R"({"venue":")" + venue + R"(","symbol":")" + symbol + R"(","seq":0,"price":)" +
           std::to_string(t.price) + R"(,"size":)" + std::to_string(t.size) + R"(,"aggressor":")" +
           side_text(t.aggressor) + R"(","ts_exchange_ns":)" + std::to_string(t.ts) +
           R"(,"ts_recv_ns":)" + std::to_string(t.ts) + "}\n";
}

// Nanoseconds as decimal seconds ("1767225600.025000000").
std::string seconds_text(std::uint64_t ns) {
    // The fraction is left-padded to nine digits, so 3,025,000,000 ns gives "3" and "025000000",
    // that is "3.025000000"; without padding it would read as 3.25.
    std::string frac = std::to_string(ns % 1'000'000'000);
    frac.insert(0, 9 - frac.size(), '0');
    return std::to_string(ns / 1'000'000'000) + "." + frac;
}

// Nanoseconds after kT0 as an ISO 8601 time of 2026-01-01 with milliseconds.
std::string iso_text(std::uint64_t ns) {
    // Integer division drops anything under a millisecond, which loses nothing because every
    // sample time is a whole number of milliseconds after kT0; kT0 + 25,000,000 gives ms 25 and
    // the text "2026-01-01T00:00:00.025Z".
    const std::uint64_t ms = (ns - kT0) / 1'000'000;
    // Sixty-four bytes hold the fixed 24-character text with room to spare.
    char text[64];
    std::snprintf(text, sizeof text, "2026-01-01T%02llu:%02llu:%02llu.%03lluZ",
                  static_cast<unsigned long long>(ms / 3'600'000),
                  static_cast<unsigned long long>(ms / 60'000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// Cents as dollars ("100.03").
std::string dollars(std::int64_t cents) {
    // The cents part is padded to two digits, so 10003 gives "100.03" and 10010 gives "100.10";
    // only the positive prices of the sample reach it.
    std::string c = std::to_string(cents % 100);
    return std::to_string(cents / 100) + "." + (c.size() == 1 ? "0" : "") + c;
}

// Book updates and trades of one instrument, interleaved in time; some book sizes are 0 (the
// level's removal), every one a whole number of milliseconds after kT0.
void sample(std::vector<Book>& books, std::vector<Trade>& trades) {
    // Forty updates 25 ms apart: side alternates, level cycles 0 to 2, price 10000 to 10004, size
    // cycles 0, 10, 20, 30, and each size of 0 gets action 1 (Delete), matching the TSV case where
    // a zero size alone removes the level.
    for (int i = 0; i < 40; ++i) {
        const std::int64_t size = (i % 4) * 10;
        books.push_back(
            {kT0 + 25'000'000ull * i, i % 2, i % 3, 10'000 + i % 5, size, size == 0 ? 1 : 0});
    }
    for (int j = 0; j < 20; ++j) {
        // Twenty trades 50 ms apart starting 5 ms in; 50j + 5 is never a multiple of 25, so no
        // trade shares a time with a book update in this sample.
        trades.push_back({kT0 + 50'000'000ull * j + 5'000'000, 10'001 + j % 3, 1 + j % 6, j % 2});
    }
}

// The same events as a combined file: book updates before trades at equal times, as the CSV
// readers (book files opened before trade files) give them.
std::string combined(const std::vector<Book>& books, const std::vector<Trade>& trades) {
    std::string out;
    std::size_t b = 0;
    std::size_t t = 0;
    // A two-way merge of lists already in time order; the loop runs until both are used up.
    while (b < books.size() || t < trades.size()) {
        // The <= puts a book update first when times are equal, matching the readers' order; with
        // this sample that tie never occurs.
        if (t == trades.size() || (b < books.size() && books[b].ts <= trades[t].ts)) {
            out += store_row("V", "S", books[b++]);
        } else {
            out += store_row("V", "S", trades[t++]);
        }
    }
    return out;
}

// The same sixty events are replayed once as a combined store-form file and then in two CSV forms;
// summary instruments and the feature text must match the reference exactly.
TEST_F(ResearchInputs, CsvFilesThroughAMappingReplayAsTheSameRowsInTheStoreForm) {
    std::vector<Book> books;
    std::vector<Trade> trades;
    sample(books, trades);
    const std::string reference = dir / "reference.jsonl";
    // The reference is the expected outcome, replayed by the tool itself rather than written by
    // hand.
    put(reference, combined(books, trades));
    ToolRun r;
    std::string expected_features;
    const json expected = replay(reference, r, &expected_features);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Forty book updates plus twenty trades.
    ASSERT_EQ(expected["events"], 60);

    // 1. A header in its own order with a column the mapping does not use; times in decimal
    //    seconds, prices in dollars, each kind of file with its own side spellings; a mapping
    //    file with a "trades" and a "book" section; a quoted symbol field and CRLF line ends.
    std::string book_csv = "side,lvl,px,qty,act,sym,time\r\n";
    // Fields follow the header's own order (side, lvl, px, qty, act, sym, time), not the order of
    // the Book fields, so the reader must go by header names.
    for (const Book& b : books) {
        book_csv += std::string(b.side == 0 ? "bid" : "ask") + "," + std::to_string(b.level) + "," +
                    dollars(b.price) + "," + std::to_string(b.size) + "," +
                    (b.action == 0 ? "new" : "del") + ",\"S\"," + seconds_text(b.ts) + "\r\n";
    }
    // The "note" column is unused by the mapping and each of its fields is quoted with a comma
    // inside, which must not split the row; aggressor 1 is written as "B", the mapping's ask
    // spelling.
    std::string trade_csv = "time,sym,px,qty,aggr,note\r\n";
    for (const Trade& t : trades) {
        trade_csv += seconds_text(t.ts) + ",S," + dollars(t.price) + "," + std::to_string(t.size) +
                     "," + (t.aggressor == 1 ? "B" : "S") + ",\"a, note\"\r\n";
    }
    // The named/ and positions/ files live in separate directories so the two cases cannot read
    // each other's files.
    put(dir / "named/book.csv", book_csv);
    put(dir / "named/trades.csv", trade_csv);
    // price_scale 100 turns the dollar text back into the cents of the reference; the trades
    // section lists spellings as arrays and the book section gives bid and ask as plain strings,
    // and both forms are accepted.
    put(dir / "named/mapping.json", R"({
        "time_column": "time", "time_unit": "s", "venue": "V", "symbol_column": "sym",
        "price_column": "px", "price_scale": 100, "size_column": "qty",
        "trades": {"side_column": "aggr", "bid": ["S"], "ask": ["B"]},
        "book": {"side_column": "side", "bid": "bid", "ask": "ask", "level_column": "lvl",
                 "action_column": "act", "upsert": ["new"], "delete": ["del"]}})");

    // 2. No header: columns by position, set on the command line; ISO times; a fixed
    //    instrument; no action column (a size of 0 removes the level); tab-separated.
    std::string book_tsv;
    // Columns by position: 1 time, 2 price in cents, 3 size, 4 side as 0 or 1, 5 level; there is
    // no action column.
    for (const Book& b : books) {
        book_tsv += iso_text(b.ts) + "\t" + std::to_string(b.price) + "\t" +
                    std::to_string(b.size) + "\t" + std::to_string(b.side) + "\t" +
                    std::to_string(b.level) + "\n";
    }
    std::string trade_tsv;
    // Trade rows have four columns; side_column 4 with bid=0 and ask=1 reads the numeric
    // aggressor.
    for (const Trade& t : trades) {
        trade_tsv += iso_text(t.ts) + "\t" + std::to_string(t.price) + "\t" +
                     std::to_string(t.size) + "\t" + std::to_string(t.aggressor) + "\n";
    }
    put(dir / "positions/book.tsv", book_tsv);
    put(dir / "positions/trades.tsv", trade_tsv);
    // The "book." prefix limits level_column to book files, since trade files have no fifth
    // column; the string ends in a space so file options can follow.
    const std::string positional =
        "--csv header=false --csv delimiter=tab --csv time_column=1 --csv time_unit=iso "
        "--csv venue=V --csv symbol=S --csv price_column=2 --csv size_column=3 "
        "--csv side_column=4 --csv bid=0 --csv ask=1 --csv book.level_column=5 ";

    struct Case {
        const char* what;
        std::string args;
    };
    // The second case names the trade file before the book file; since no times are equal in this
    // sample, the option order cannot change the merged order here.
    const Case cases[] = {
        {"header names, mapping file", "--csv-mapping " + (dir / "named/mapping.json") +
                                           " --csv-book " + (dir / "named/book.csv") +
                                           " --csv-trades " + (dir / "named/trades.csv")},
        {"positions, command line", positional + "--csv-trades " + (dir / "positions/trades.tsv") +
                                        " --csv-book " + (dir / "positions/book.tsv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string features;
        // r is reused across cases; each run overwrites it.
        const json s = replay(c.args, r, &features);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(s["events"], 60);
        // bad_rows is streamed on failure to show which rows were refused.
        EXPECT_EQ(s["skipped_rows"], 0) << s["bad_rows"];
        EXPECT_EQ(s["instruments"], expected["instruments"]);
        // Equal feature text means each event reached the engine with the same values in the same
        // order as the reference.
        EXPECT_EQ(features, expected_features);
    }
}

// ---- LOBSTER -------------------------------------------------------------------------------

constexpr const char* kMessageName = "AAPL_2012-06-21_34200000_57600000_message_2.csv";
// Both names share one prefix and differ only in message or orderbook; the test shows either name
// locates the pair.
constexpr const char* kBookName = "AAPL_2012-06-21_34200000_57600000_orderbook_2.csv";
// 2012-06-21 is in New York summer time (UTC-4): 00:00 local is 04:00 UTC.
constexpr std::uint64_t kDay = (1'340'236'800ull + 4 * 3600) * 1'000'000'000ull;

// A small day: new orders, a visible and a hidden execution, a cross trade, a deletion that
// moves the second bid level up, a halt.
const char* const kMessages =
    "34200.000000001,1,1,100,5855300,1\n"
    "34200.5,1,2,50,5856000,-1\n"
    "34201.25,1,3,30,5855000,1\n"
    "34202,4,2,20,5856000,-1\n"
    "34203,5,99,7,5855700,1\n"
    "34204,6,0,500,5855600,-1\n"
    "34205,3,1,100,5855300,1\n"
    "34206,7,0,0,-1,-1\n";
// One order-book row per message row, eight of each; row i holds the book after message i.
const char* const kBook =
    "9999999999,0,5855300,100,9999999999,0,-9999999999,0\n"
    "5856000,50,5855300,100,9999999999,0,-9999999999,0\n"
    "5856000,50,5855300,100,9999999999,0,5855000,30\n"
    "5856000,30,5855300,100,9999999999,0,5855000,30\n"
    "5856000,30,5855300,100,9999999999,0,5855000,30\n"
    "5856000,30,5855300,100,9999999999,0,5855000,30\n"
    "5856000,30,5855000,30,9999999999,0,-9999999999,0\n"
    "5856000,30,5855000,30,9999999999,0,-9999999999,0\n";

// Seconds after local midnight to nanoseconds: at(34200, 1) is kDay + 34,200,000,000,001.
std::uint64_t at(std::uint64_t seconds, std::uint64_t ns = 0) {
    return kDay + seconds * 1'000'000'000ull + ns;
}

TEST_F(ResearchInputs, LobsterPairReplaysAsItsBookChangesAndExecutions) {
    // The events the day stands for, prices in cents (price unit 100), executions before the
    // book change they cause.
    const std::string expected_rows =
        store_row("XNAS", "AAPL", Book{at(34200, 1), 0, 0, 58553, 100, 0}) +
        store_row("XNAS", "AAPL", Book{at(34200, 500'000'000), 1, 0, 58560, 50, 0}) +
        store_row("XNAS", "AAPL", Book{at(34201, 250'000'000), 0, 1, 58550, 30, 0}) +
        store_row("XNAS", "AAPL", Trade{at(34202), 58560, 20, 1}) +  // a sell order met a buyer
        store_row("XNAS", "AAPL", Book{at(34202), 1, 0, 58560, 30, 0}) +
        store_row("XNAS", "AAPL", Trade{at(34203), 58557, 7, 0}) +  // hidden, a buy order hit
        store_row("XNAS", "AAPL", Book{at(34205), 0, 0, 58550, 30, 0}) +
        store_row("XNAS", "AAPL", Book{at(34205), 0, 1, 58550, 0, 1});
    // The expected rows are replayed through the store reader to give the features the LOBSTER
    // reader must match.
    const std::string reference = dir / "reference.jsonl";
    put(reference, expected_rows);
    ToolRun r;
    std::string expected_features;
    const json expected = replay(reference, r, &expected_features);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // The pair is written under its standard names so the reader can take ticker and day from
    // them.
    put(dir / (std::string("day/") + kMessageName), kMessages);
    put(dir / (std::string("day/") + kBookName), kBook);
    // Either file of the pair names it.
    for (const char* name : {kMessageName, kBookName}) {
        // Each of the two names is handed to --lobster in turn.
        SCOPED_TRACE(name);
        std::string features;
        // Price unit 100 divides the file's prices, so 5855300 becomes 58553 in the expected rows.
        const json s =
            replay("--lobster-price-unit 100 --lobster " + (dir / (std::string("day/") + name)), r,
                   &features);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Eight events from eight messages: three new orders give three book rows, the visible
        // execution a trade and a book row, the hidden one a trade alone, the deletion two book
        // rows, and the cross trade and halt nothing.
        EXPECT_EQ(s["events"], 8);
        EXPECT_EQ(s["skipped_rows"], 0) << s["bad_rows"];
        EXPECT_EQ(s["instruments"], expected["instruments"]);
        EXPECT_EQ(features, expected_features);
        // The left-out cross trade is reported on stderr rather than as a bad row, since
        // skipped_rows stays 0.
        EXPECT_NE(r.err.find("1 cross trades (type 6) left out"), std::string::npos) << r.err;
    }

    // The options name the instrument, the day and the offset instead: a winter offset puts
    // every event an hour later.
    put(dir / "other/day_message_2.csv", kMessages);
    // These names lack ticker and day, so the options must supply them.
    put(dir / "other/day_orderbook_2.csv", kBook);
    // An offset of -05:00 against the summer -04:00 of the first run moves every event one hour
    // later; venue NDQ replaces the default.
    const json s = replay(
        "--lobster-price-unit 100 --lobster-symbol AAPL --lobster-date "
        "2012-06-21 --lobster-utc-offset -05:00 --lobster-venue NDQ --lobster " +
            (dir / "other/day_message_2.csv"),
        r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(s["instruments"].size(), 1u);
    EXPECT_EQ(s["instruments"][0]["venue"], "NDQ");
    EXPECT_EQ(s["instruments"][0]["symbol"], "AAPL");
    // This replay passed no features pointer, so the file left behind by the run is read directly.
    const std::string features = slurp(dir / "features.csv");
    // 3,600,000,000,000 ns is one hour; the row at the shifted time must name venue NDQ and symbol
    // AAPL.
    EXPECT_NE(features.find(std::to_string(at(34202) + 3'600'000'000'000ull) + ",NDQ,AAPL,"),
              std::string::npos)
        << features;
}

// ---- bad rows and refusals -----------------------------------------------------------------

struct BadRow {
    // The path exactly as passed to the tool, since it is compared whole against the summary.
    std::string file;
    int line;
    std::string reason;
};

// Reasons are matched as substrings; a wrong count stops this helper before indexing, while the
// calling test goes on.
void expect_bad_rows(const json& s, const std::vector<BadRow>& expected) {
    ASSERT_EQ(s["bad_rows"].size(), expected.size()) << s["bad_rows"];
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const json& row = s["bad_rows"][i];
        EXPECT_EQ(row["file"], expected[i].file) << i;
        EXPECT_EQ(row["line"], expected[i].line) << i;
        EXPECT_NE(row["reason"].get<std::string>().find(expected[i].reason), std::string::npos)
            << row["reason"] << " lacks " << expected[i].reason;
    }
}

// Each faulty row tests one rule; good rows around them show that replay continues past them.
TEST_F(ResearchInputs, BadCsvRowsAreCountedWithFileLineAndReasonAndStrictStopsAtTheFirst) {
    const std::string file = dir / "trades.csv";
    put(file,
        "time,sym,px,qty,side\n"
        "1,S,1.00,1,B\n"                  // 2 good
        "abc,S,1,1,B\n"                   // 3
        "1.5,S,1,1,B\n"                   // 4
        "5,S,1.005,1,B\n"                 // 5
        "6,S,1,1,X\n"                     // 6
        "7,,1,1,B\n"                      // 7
        "8,S,1,1\n"                       // 8
        "9,\"S,1,1,B\n"                   // 9
        "10,S,1,9223372036854775808,B\n"  // 10
        "11,S,-1,2,S\n"                   // 11 good
        "\n"                              // 12 empty: passed over
        "12,S,1");                        // 13 cut short
    // bid=S and ask=B; price_scale 100 makes "1.005" fail because 100.5 cents is not whole.
    const std::string mapping =
        "--csv time_column=time --csv venue=V --csv symbol_column=sym --csv price_column=px "
        "--csv price_scale=100 --csv size_column=qty --csv side_column=side --csv bid=S "
        "--csv ask=B ";
    ToolRun r;
    const json s = replay(mapping + "--csv-trades " + file, r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s["events"], 2);
    EXPECT_EQ(s["skipped_rows"], 8);
    EXPECT_EQ(s["incomplete_rows"], 1);
    expect_bad_rows(s,
                    {
                        {file, 3, R"("time" (time_column) is not a number: "abc")"},
                        {file, 4, R"("time" (time_column) "1.5" is not a whole number)"},
                        {file, 5, R"("px" (price_column) "1.005" times 100 is not a whole number)"},
                        {file, 6, R"(unknown "side" (side_column) "X" (S for Bid; B for Ask))"},
                        {file, 7, R"("sym" (symbol_column) is empty)"},
                        {file, 8, "4 fields, the header has 5"},
                        {file, 9, "a quote in field 2 is not closed"},
                        {file, 10, R"("qty" (size_column) "9223372036854775808" is out of range)"},
                        {file, 13, "incomplete last row: 3 fields, the header has 5"},
                    });

    // Under --strict the first bad row ends the run with exit code 5, reported as file:line:
    // reason, with nothing on stdout.
    const ToolRun strict = run("--strict " + mapping + "--csv-trades " + file);
    EXPECT_EQ(strict.exit_code, 5);
    EXPECT_NE(strict.err.find(file + R"(:3: "time" (time_column) is not a number: "abc")"),
              std::string::npos)
        << strict.err;
    EXPECT_EQ(strict.out, "");
}

// Message row n pairs with order-book row n, so a fault in either file drops that message.
TEST_F(ResearchInputs, BadLobsterRowsAreCountedInTheFileTheyAreInAndStrictStopsAtTheFirst) {
    const std::string messages = dir / "X_2012-06-21_0_1_message_1.csv";
    const std::string book = dir / "X_2012-06-21_0_1_orderbook_1.csv";
    put(messages,
        "34200,1,1,10,100,1\n"    // 1 good
        "34201,9,1,10,100,1\n"    // 2 type
        "34202,1,2,10,200,0\n"    // 3 direction
        "34203,1,3,10,300,1\n"    // 4 its book row is bad
        "34204,1,4,10,400\n"      // 5 five fields
        "34205,1,5,10,500,1\n"    // 6 good
        "34206,1,6,10,600,1\n");  // 7 no book row
    put(book,
        "9999999999,0,100,10\n"
        "9999999999,0,100,10\n"
        "9999999999,0,100,10\n"
        "9999999999,0,x,10\n"
        "9999999999,0,100,10\n"
        "9999999999,0,500,10\n");
    ToolRun r;
    const json s = replay("--lobster " + messages, r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s["events"], 2);  // the bid at 100, then at 500
    EXPECT_EQ(s["skipped_rows"], 5);
    expect_bad_rows(s, {
                           {messages, 2, R"(unknown "Type" "9" (1 to 7))"},
                           {messages, 3, R"(unknown "Direction" "0" (-1 or 1))"},
                           {book, 4, R"("Bid Price 1" is not a number: "x")"},
                           {messages, 5, "5 fields, a message row has 6"},
                           {messages, 7, "no order-book row: " + book + " ends at line 6"},
                       });

    // More order-book rows than messages: one bad row in the order-book file.
    put(book, slurp(book) + "9999999999,0,500,10\n9999999999,0,500,10\n");
    put(messages, "34200,1,1,10,100,1\n");
    // The pair is named by its order-book file this time.
    const json extra = replay("--lobster " + book, r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_bad_rows(extra, {{book, 2, "more rows than the message file, which ends at line 1"}});

    put(messages, "34200,1,1,10,100,1\n34201,9,1,10,100,1\n");
    const ToolRun strict = run("--strict --lobster " + messages);
    EXPECT_EQ(strict.exit_code, 5);
    EXPECT_NE(strict.err.find(messages + R"(:2: unknown "Type" "9" (1 to 7))"), std::string::npos)
        << strict.err;
}

// Every case must fail with no summary and no feature file, so refusal comes before any event is
// replayed.
TEST_F(ResearchInputs, MalformedMappingsAndFilesThatDoNotFitAreRefusedBeforeAnyReplay) {
    const std::string trades = dir / "trades.csv";
    // good gives no bid or ask spellings, yet the closing run accepts "Bid" here and in the book
    // file.
    put(trades, "time,sym,px,qty,side\n1,S,1,1,Bid\n");
    const std::string book = dir / "book.csv";
    put(book, "time,px,qty,side,lvl\n1,1,1,Bid,0\n");
    // Cut-off JSON, a JSON array, and a section with a misspelled key, each a different way a
    // mapping file is refused.
    put(dir / "not_json.json", "{\"time_column\": ");
    put(dir / "list.json", "[1, 2]");
    put(dir / "sections.json", R"({"time_column":"time","trades":{"side_colum":"side"}})");
    // good maps everything a trade file needs but no level column, which the book file case
    // requires.
    const std::string good =
        " --csv time_column=time --csv venue=V --csv symbol=S --csv price_column=px "
        "--csv size_column=qty --csv side_column=side ";
    // Files for the LOBSTER cases: a full pair, a message file without its order book, a name with
    // no pair pattern, and a pair whose names lack ticker and day.
    const std::string lobster_dir = dir / "lobster";
    put(lobster_dir + "/AAPL_2012-06-21_1_2_message_1.csv", "34200,1,1,10,100,1\n");
    put(lobster_dir + "/AAPL_2012-06-21_1_2_orderbook_1.csv", "9999999999,0,100,10\n");
    put(lobster_dir + "/lone_2012-06-21_1_2_message_1.csv", "34200,1,1,10,100,1\n");
    put(lobster_dir + "/aapl.csv", "34200,1,1,10,100,1\n");
    put(lobster_dir + "/x_message_1.csv", "34200,1,1,10,100,1\n");
    put(lobster_dir + "/x_orderbook_1.csv", "9999999999,0,100,10\n");

    struct Case {
        const char* what;
        std::string args;
        int exit_code;
        std::string message;
    };
    // Exit code 2 marks refused options or mappings; 1 marks an input that cannot be read or
    // opened.
    const Case cases[] = {
        {"no mapping", "--csv-trades " + trades, 2, R"("time_column" is required)"},
        {"not KEY=VALUE", good + "--csv price --csv-trades " + trades, 2,
         "--csv price: not KEY=VALUE"},
        {"unknown key", good + "--csv pirce_column=px --csv-trades " + trades, 2,
         R"(unknown key "pirce_column")"},
        {"time unit", good + "--csv time_unit=minutes --csv-trades " + trades, 2,
         R"("time_unit" must be ns, us, ms, s or iso)"},
        {"scale", good + "--csv price_scale=-2 --csv-trades " + trades, 2,
         R"("price_scale" must be a positive decimal number)"},
        {"header flag", good + "--csv header=yes --csv-trades " + trades, 2,
         R"("header" must be true or false)"},
        {"fixed and column", good + "--csv symbol_column=sym --csv-trades " + trades, 2,
         R"(give one of "symbol" and "symbol_column")"},
        {"names without a header", good + "--csv header=false --csv-trades " + trades, 2,
         R"("time_column" must be a column position (1 for the first) when "header" is false)"},
        {"one spelling for both sides", good + "--csv bid=Bid,X --csv ask=X --csv-trades " + trades,
         2, R"("X" is a spelling of both "bid" and "ask")"},
        {"not JSON", "--csv-mapping " + (dir / "not_json.json") + " --csv-trades " + trades, 2,
         "not_json.json: not a JSON object"},
        {"not an object", "--csv-mapping " + (dir / "list.json") + " --csv-trades " + trades, 2,
         "list.json: not a JSON object"},
        {"unknown key in a section",
         "--csv-mapping " + (dir / "sections.json") + " --csv-trades " + trades, 2,
         R"(sections.json: trades.unknown key "side_colum")"},
        {"missing mapping file", "--csv-mapping " + (dir / "none.json") + " --csv-trades " + trades,
         2, "cannot read " + (dir / "none.json")},
        {"missing columns",
         good + "--csv price_column=price --csv seq_column=n --csv-trades " + trades, 2,
         R"(the header lacks the mapped columns "price" (price_column), "n" (seq_column))"},
        {"book file without a level", good + "--csv-book " + book, 2,
         R"(a book file needs "level_column")"},
        {"missing CSV file", good + "--csv-trades " + (dir / "none.csv"), 1,
         "cannot read " + (dir / "none.csv")},
        {"LOBSTER name without a pair", "--lobster " + lobster_dir + "/aapl.csv", 2,
         "not a LOBSTER file name"},
        {"LOBSTER pair missing its order book",
         "--lobster " + lobster_dir + "/lone_2012-06-21_1_2_message_1.csv", 1,
         "cannot open " + lobster_dir + "/lone_2012-06-21_1_2_orderbook_1.csv"},
        {"LOBSTER name without ticker and day", "--lobster " + lobster_dir + "/x_message_1.csv", 2,
         "give --lobster-symbol and --lobster-date"},
        {"LOBSTER date",
         "--lobster-date 2012-02-30 --lobster " + lobster_dir +
             "/AAPL_2012-06-21_1_2_message_1.csv",
         2, "not a date from 1970 on: 2012-02-30"},
        {"LOBSTER offset",
         "--lobster-utc-offset 5 --lobster " + lobster_dir + "/AAPL_2012-06-21_1_2_message_1.csv",
         2, "not a UTC offset: 5"},
        {"LOBSTER price unit",
         "--lobster-price-unit 0 --lobster " + lobster_dir + "/AAPL_2012-06-21_1_2_message_1.csv",
         2, "--lobster-price-unit"},
    };
    // Each case runs alone, and replay's removal of earlier outputs makes the two absence checks
    // meaningful.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r;
        const json s = replay(c.args, r);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(s.is_null()) << "no summary";
        EXPECT_FALSE(stdfs::exists(dir / "features.csv")) << "nothing replayed";
    }

    // The same inputs with what was missing given are replayed, with an INPUT after them
    // (each option takes one file, so the INPUT stays one).
    const std::string other = dir / "other.jsonl";
    // A one-trade store-form file for a second instrument, W/T.
    put(other, store_row("W", "T", Trade{5, 100, 1, 0}));
    ToolRun r;
    // The same trade and book files plus the level column and a plain INPUT: three events over two
    // instruments.
    const json s = replay(good + "--csv book.level_column=lvl --csv-trades " + trades +
                              " --csv-book " + book + " " + other,
                          r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s["events"], 3);
    EXPECT_EQ(s["instruments"].size(), 2u);
}

// Each option and the time_unit key must appear in the help text; trailing spaces keep "--csv "
// and "--lobster " from matching their longer forms.
TEST_F(ResearchInputs, HelpListsTheOptions) {
    const ToolRun help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    for (const char* option : {"--csv-trades", "--csv-book", "--csv-mapping", "--csv ", "time_unit",
                               "--lobster ", "--lobster-venue", "--lobster-symbol",
                               "--lobster-date", "--lobster-utc-offset", "--lobster-price-unit"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
