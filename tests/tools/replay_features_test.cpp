// qx-replay --features run as a program over small hand-made inputs with known times: the
// columns, when interval and event rows are written and what they carry, CSV against JSON
// lines, and the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "replay_tool_run.h"

namespace {

using nlohmann::json;
using qx_test::put;
using qx_test::slurp;
using qx_test::ToolRun;

using Row = std::vector<std::string>;

// Expected columns in the order the tool writes them. column() finds a name's index here, and the
// JSON-lines test checks key order against it. Every column from imbalance_detected to the end is
// a flag.
const Row kHeader = {"ts_exchange_ns",
                     "venue",
                     "symbol",
                     "best_bid",
                     "best_ask",
                     "mid",
                     "spread",
                     "delta",
                     "cumulative_delta",
                     "vwap",
                     "poc",
                     "effective_spread_bps",
                     "kyle_lambda_bps",
                     "vpin",
                     "vpin_zscore",
                     "classic_rv",
                     "regime",
                     "signal_state",
                     "signal_confidence_bps",
                     "imbalance_detected",
                     "stacked_imbalance_detected",
                     "absorption_detected",
                     "exhaustion_detected",
                     "initiation_detected",
                     "tailing_detected",
                     "iceberg_detected",
                     "spoofing_detected",
                     "flip_detected",
                     "liquidity_gap_detected",
                     "stop_hunt_detected",
                     "hidden_accumulation",
                     "hidden_distribution",
                     "trapped_traders_detected"};

// Linear search by name. An unknown name records a non-fatal failure and returns 0, so the caller
// goes on reading the ts_exchange_ns column and fails again on the comparison instead of indexing
// out of range.
std::size_t column(const std::string& name) {
    for (std::size_t i = 0; i < kHeader.size(); ++i) {
        if (kHeader[i] == name) {
            return i;
        }
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// Splits CSV text into rows of fields, undoing the quoting of fields that hold a comma, a
// quote or a line break.
std::vector<Row> parse_csv(const std::string& text) {
    std::vector<Row> rows;
    Row row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote. For example, the field "Q""1"
            // yields Q"1, and the second quote is skipped by the extra ++i.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote opens quoting anywhere in a field, not only at its start. The quotes
            // themselves are never added to the field.
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
        } else {
            field += c;
        }
    }
    // Text not ending in a line feed leaves a partly built row. That row is reported here and left
    // out of the result.
    EXPECT_TRUE(row.empty() && field.empty()) << "the last row ends with a line feed";
    return rows;
}

// A trade of instrument V/<symbol>; an "Ask" aggressor adds its size to the delta, a "Bid"
// one takes it off.
std::string trade(const std::string& symbol, std::int64_t price, std::int64_t size,
                  const char* aggressor, std::uint64_t ts_exchange, std::uint64_t ts_recv) {
    // The symbol goes through json::dump, so a comma or quote in it is escaped as a JSON string.
    // The aggressor is spliced between quotes as given, and seq is always 0.
    return R"({"schema":1,"venue":"V","symbol":)" + json(symbol).dump() + R"(,"seq":0,"price":)" +
           std::to_string(price) + R"(,"size":)" + std::to_string(size) + R"(,"aggressor":")" +
           aggressor + R"(","ts_exchange_ns":)" + std::to_string(ts_exchange) +
           R"(,"ts_recv_ns":)" + std::to_string(ts_recv) + "}\n";
}

std::string book(const std::string& symbol, const char* side, std::int64_t price,
                 std::uint64_t ts) {
    // A level-0 upsert of size 5 whose exchange and receive times are both `ts`.
    return R"({"venue":"V","symbol":)" + json(symbol).dump() + R"(,"seq":0,"side":")" + side +
           R"(","level":0,"price":)" + std::to_string(price) +
           R"(,"size":5,"action":"Upsert","ts_exchange_ns":)" + std::to_string(ts) +
           R"(,"ts_recv_ns":)" + std::to_string(ts) + "}\n";
}

// Two instruments without a book, trades of size 1 bought at the ask; exchange times 5, 12,
// 15, 20, 47, 50 for A (and one received at 48 but stamped 33), 3 and 31 for B.
std::string interval_input() {
    // Rows are in receive order. The trade stamped 33 comes after the one at 47 because it was
    // received at 48.
    return trade("B", 100, 1, "Ask", 3, 3) + trade("A", 100, 1, "Ask", 5, 5) +
           trade("A", 100, 1, "Ask", 12, 12) + trade("A", 100, 1, "Ask", 15, 15) +
           trade("A", 100, 1, "Ask", 20, 20) + trade("B", 100, 1, "Ask", 31, 31) +
           trade("A", 100, 1, "Ask", 47, 47) + trade("A", 100, 1, "Ask", 33, 48) +
           trade("A", 100, 1, "Ask", 50, 50);
}

// One instrument with a book 99 / 101 and two trades, the second at the ask.
std::string book_input() {
    // Delta worked through: the first trade is a size-2 Bid aggressor, giving -2. The second is a
    // size-3 Ask aggressor, giving -2 + 3 = 1. The point of control moves from 100 (2 traded) to
    // 101 (3 traded).
    return book("S", "Bid", 99, 1) + book("S", "Ask", 101, 1) + trade("S", 100, 2, "Bid", 5, 5) +
           book("S", "Bid", 98, 8) + trade("S", 101, 3, "Ask", 12, 12);
}

// Trades at 0 and below: the volatility getter prints the logarithms of those prices as inf
// and NaN.
std::string non_finite_input() {
    // These are the third and fourth trades, so they become CSV rows 3 and 4 after the header in
    // event mode.
    return book_input() + trade("S", 0, 3, "Ask", 13, 13) + trade("S", -4, 3, "Ask", 14, 14);
}

class ReplayFeatures : public qx_test::ReplayBinaryTest {
  protected:
    // Replays `input` with `options` into a feature file and returns its text.
    std::string features(const std::string& input, const std::string& options,
                         const std::string& name = "features.csv") {
        // Each call overwrites the same input file. Only the output name varies, so a CSV and a
        // JSON-lines file from one test can sit side by side.
        const std::string in = dir / "input.jsonl";
        const std::string out = dir / name;
        put(in, input);
        // A failed run is only a non-fatal failure here. The test then reads whatever is, or is
        // not, at `out`.
        const ToolRun r = run("--quiet --features " + out + " " + options + " " + in);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return slurp(out);
    }
};

TEST_F(ReplayFeatures, CsvHasTheDocumentedHeaderAndEveryRowItsColumns) {
    // Venue and symbol come from the input: a comma or a quote in them is quoted, not a new
    // column.
    const std::vector<std::string> symbols = {"S", "X,Y", "Q\"1"};
    // Each symbol gets a book of 99 / 101 and one trade at 5, so event mode writes exactly one row
    // per symbol.
    std::string input;
    for (const std::string& s : symbols) {
        input += book(s, "Bid", 99, 1) + book(s, "Ask", 101, 1) + trade(s, 100, 1, "Ask", 5, 5);
    }
    const std::vector<Row> rows = parse_csv(features(input, "--every event"));
    ASSERT_EQ(rows.size(), 1 + symbols.size());
    EXPECT_EQ(rows[0], kHeader);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // A comma in "X,Y" left unquoted would split the symbol and give this row one column too
        // many.
        ASSERT_EQ(rows[i].size(), kHeader.size());
        EXPECT_EQ(rows[i][column("venue")], "V");
        EXPECT_EQ(rows[i][column("symbol")], symbols[i - 1]);
        EXPECT_EQ(rows[i][column("best_bid")], "99");
        EXPECT_EQ(rows[i][column("mid")], "100");
        // The flag columns form the contiguous tail of the header, starting at imbalance_detected.
        for (std::size_t c = column("imbalance_detected"); c < kHeader.size(); ++c) {
            EXPECT_TRUE(rows[i][c] == "0" || rows[i][c] == "1") << kHeader[c];
        }
    }
}

TEST_F(ReplayFeatures, IntervalRowsCarryTheStateBeforeTheFirstEventPastEachBoundary) {
    // Every 10 ns. A: 5 opens the first interval; 12 writes boundary 10 (one trade in); 15
    // nothing; 20 (on the boundary itself) writes 20 with three trades, not four; 47 after a
    // quiet gap writes only the newest boundary, 40; the trade stamped 33 but received at 48 is
    // behind the boundaries written and writes nothing; 50 writes 50 with all six before it.
    // B: 3 opens, 31 writes 30. Instruments without a book leave the book columns empty.
    struct Expected {
        std::string ts, symbol, cumulative_delta;
    };
    // Rows come in boundary order across instruments, so B's row at 30 falls between A's rows at
    // 20 and 40. At 40, A counts the trades at 5, 12, 15 and 20, giving 4. At 50 it adds 47 and
    // the late 33, giving 6.
    const Expected expected[] = {
        {"10", "A", "1"}, {"20", "A", "3"}, {"30", "B", "1"}, {"40", "A", "4"}, {"50", "A", "6"},
    };
    // The same input in event mode serves as a contrast: there the late trade does write a row.
    for (const char* every : {"10ns", "event"}) {
        SCOPED_TRACE(every);
        const std::vector<Row> rows =
            parse_csv(features(interval_input(), std::string("--every ") + every));
        ASSERT_FALSE(rows.empty());
        if (std::string(every) == "event") {
            // Nine trades in all: seven of A and two of B.
            ASSERT_EQ(rows.size(), 1u + 9u) << "a row after every trade";
            // Stamped with the trade's own exchange time, with the trade in.
            EXPECT_EQ(rows[8][column("ts_exchange_ns")], "33");
            EXPECT_EQ(rows[8][column("cumulative_delta")], "6");
            continue;
        }
        // Header plus the five boundary rows listed in `expected`.
        ASSERT_EQ(rows.size(), 1u + std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(i);
            const Row& row = rows[i + 1];
            EXPECT_EQ(row[column("ts_exchange_ns")], expected[i].ts);
            EXPECT_EQ(row[column("symbol")], expected[i].symbol);
            EXPECT_EQ(row[column("cumulative_delta")], expected[i].cumulative_delta);
            // No book update ever reaches these instruments, so every book-derived column stays
            // empty.
            EXPECT_EQ(row[column("best_bid")], "");
            EXPECT_EQ(row[column("mid")], "");
            EXPECT_EQ(row[column("spread")], "");
        }
    }
}

TEST_F(ReplayFeatures, EventRowsFollowTradesOnlyWithTheTradeIn) {
    const std::vector<Row> rows = parse_csv(features(book_input(), "--every event"));
    // The header plus one row for each of the two trades; the four book updates add nothing.
    ASSERT_EQ(rows.size(), 3u) << "book updates write no row";
    struct Expected {
        const char *ts, *best_bid, *delta, *poc;
    };
    // The book update at 8 moves the bid to 98 before the second trade.
    const Expected expected[] = {{"5", "99", "-2", "100"}, {"12", "98", "1", "101"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i + 1];
        EXPECT_EQ(row[column("ts_exchange_ns")], expected[i].ts);
        EXPECT_EQ(row[column("best_bid")], expected[i].best_bid);
        EXPECT_EQ(row[column("best_ask")], "101");
        EXPECT_EQ(row[column("cumulative_delta")], expected[i].delta);
        // The first trade's point of control is 100, its only price. After 3 trade at 101 against
        // 2 at 100, it becomes 101.
        EXPECT_EQ(row[column("poc")], expected[i].poc);
        EXPECT_NE(row[column("effective_spread_bps")], "");
        EXPECT_NE(row[column("signal_state")], "");
    }
    // The mid of 99 / 101 is 100, and the first trade printed at 100, so its effective spread is
    // 0.
    EXPECT_EQ(rows[1][column("effective_spread_bps")], "0") << "traded at the mid";
}

TEST_F(ReplayFeatures, ASideWithoutLevelsIsAbsentNotAPriceOfZero) {
    // Bids only, then asks only (the bid deleted), then both.
    const std::string del = R"({"venue":"V","symbol":"S","seq":0,"side":"Bid","level":0,)"
                            R"("price":99,"size":0,"action":"Delete","ts_exchange_ns":6,)"
                            R"("ts_recv_ns":6})"
                            "\n";
    // Traced: the trade at 5 sees only the bid 99. The delete at 6 empties the bid side and the
    // ask 101 arrives at 7, so the trade at 8 sees only the ask. The bid 100 at 9 gives the trade
    // at 10 both sides, with a spread of 1.
    const std::string input = book("S", "Bid", 99, 1) + trade("S", 99, 1, "Bid", 5, 5) + del +
                              book("S", "Ask", 101, 7) + trade("S", 101, 1, "Ask", 8, 8) +
                              book("S", "Bid", 100, 9) + trade("S", 100, 1, "Ask", 10, 10);
    // Both formats are checked against one table. An absent side is an empty CSV field and a JSON
    // null.
    for (const char* format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::string text =
            features(input, std::string("--every event --features-format ") + format,
                     std::string("features.") + format);
        struct Expected {
            const char *bid, *ask, *spread;
        };
        const Expected expected[] = {{"99", "", ""}, {"", "101", ""}, {"100", "101", "1"}};
        if (std::string(format) == "csv") {
            const std::vector<Row> rows = parse_csv(text);
            ASSERT_EQ(rows.size(), 4u);
            for (std::size_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(rows[i + 1][column("best_bid")], expected[i].bid);
                EXPECT_EQ(rows[i + 1][column("best_ask")], expected[i].ask);
                EXPECT_EQ(rows[i + 1][column("spread")], expected[i].spread);
                EXPECT_EQ(rows[i + 1][column("mid")], i == 2 ? "100" : "");
            }
        } else {
            std::istringstream lines(text);
            std::string line;
            // At most three lines are read here, one for each trade.
            for (std::size_t i = 0; i < 3 && std::getline(lines, line); ++i) {
                SCOPED_TRACE(i);
                const json row = json::parse(line);
                const auto text_of = [](const json& v) {
                    // A null becomes the empty string to match the CSV's empty field. Other values
                    // are compared by their JSON text, so 99 must dump as "99".
                    return v.is_null() ? std::string() : v.dump();
                };
                EXPECT_EQ(text_of(row["best_bid"]), expected[i].bid);
                EXPECT_EQ(text_of(row["best_ask"]), expected[i].ask);
                EXPECT_EQ(text_of(row["spread"]), expected[i].spread);
            }
        }
    }
}

TEST_F(ReplayFeatures, JsonLinesHoldTheSameValuesAsTheCsv) {
    // Four inputs: book columns filled, book columns empty, both kinds of instrument in one file,
    // and non-finite values.
    for (const auto& [input, every] :
         {std::pair{book_input(), "event"}, std::pair{interval_input(), "10ns"},
          std::pair{book_input() + interval_input(), "10ns"},
          std::pair{non_finite_input(), "event"}}) {
        SCOPED_TRACE(every);
        const std::string options = std::string("--every ") + every;
        const std::vector<Row> csv = parse_csv(features(input, options));
        const std::string lines =
            features(input, options + " --features-format jsonl", "features.jsonl");
        // ordered_json keeps keys in the order the tool wrote them, which the key-order check
        // below relies on.
        std::vector<nlohmann::ordered_json> docs;
        std::size_t from = 0;
        // `from` advances past each line feed. After the loop it points just past the last one, so
        // any text left over means a final line without a line feed.
        for (std::size_t nl; (nl = lines.find('\n', from)) != std::string::npos; from = nl + 1) {
            docs.push_back(nlohmann::ordered_json::parse(
                lines.substr(from, nl - from)));  // throws if not JSON
        }
        EXPECT_EQ(from, lines.size()) << "every line ends with a line feed";
        if (input == non_finite_input()) {
            // Header plus four trades: the two of book_input, then the trades at price 0 and -4.
            ASSERT_EQ(csv.size(), 5u);
            EXPECT_EQ(csv[3][column("classic_rv")], "inf");
            EXPECT_EQ(csv[4][column("classic_rv")], "NaN");
        }
        // One JSON document for each CSV data row, the CSV also holding the header.
        ASSERT_EQ(docs.size() + 1, csv.size());
        for (std::size_t r = 0; r < docs.size(); ++r) {
            const nlohmann::ordered_json& doc = docs[r];
            ASSERT_EQ(doc.size(), kHeader.size());
            std::size_t c = 0;
            for (const auto& [key, value] : doc.items()) {
                SCOPED_TRACE(key);
                const std::string& field = csv[r + 1][c];
                ASSERT_LT(c, kHeader.size());
                EXPECT_EQ(key, kHeader[c]) << "the columns in CSV order";
                // JSON has no inf or NaN, so a non-finite CSV value must show up as null, the same
                // as an absent one.
                if (value.is_null()) {
                    // Absent, or a number JSON cannot hold.
                    EXPECT_TRUE(field == "" || field == "NaN" || field == "inf" || field == "-inf")
                        << field;
                } else if (value.is_boolean()) {
                    // Flags are booleans in JSON and 0 / 1 in CSV.
                    EXPECT_EQ(field, value.get<bool>() ? "1" : "0");
                } else if (value.is_string()) {
                    EXPECT_EQ(field, value.get<std::string>());
                } else {
                    ASSERT_FALSE(field.empty());
                    // Numbers are compared as doubles, so "100" in CSV matches 100 however either
                    // is formatted. The comparison is exact.
                    EXPECT_EQ(std::stod(field), value.get<double>());
                }
                ++c;
            }
        }
    }
}

TEST_F(ReplayFeatures, CommandLine) {
    const std::string in = dir / "input.jsonl";
    put(in, book_input());
    // The surrounding spaces let cases append further options directly.
    const std::string out = " --features " + (dir / "f.csv") + " ";
    struct Case {
        std::string args;
        int exit_code;
        std::string message;  // in stderr
    };
    // Usage errors exit 2, an unwritable output exits 1, and accepted command lines exit 0. The
    // hour bound traced: 5124096 h is 5124096 × 3.6e12 = 18446745600000000000 ns, above 2^64 - 1 =
    // 18446744073709551615. By contrast, 5124095 h is 18446742000000000000 ns and fits.
    // 18446744073709551616ns is exactly 2^64.
    const Case cases[] = {
        {out + "--every 0s", 2, "not an interval: 0s"},
        {out + "--every 10", 2, "not an interval: 10"},
        {out + "--every 1x", 2, "not an interval: 1x"},
        {out + "--every -1s", 2, "--every"},
        {out + "--every 1.5s", 2, "not an interval: 1.5s"},
        {out + "--every s", 2, "not an interval: s"},
        {out + "--every 18446744073709551616ns", 2, "not an interval"},
        {out + "--every 5124096h", 2, "not an interval: 5124096h"},  // > 2^64 - 1 ns
        {out + "--every Event", 2, "not an interval"},
        {"--every 1s", 2, "--every requires --features"},
        {"--features-format jsonl", 2, "--features-format requires --features"},
        {out + "--features-format xml", 2, "--features-format"},
        {"--features " + (dir / "no/such/dir/f.csv"), 1,
         "cannot write " + (dir / "no/such/dir/f.csv")},
        {out + "--every 250us", 0, ""},
        {out + "--every 5124095h", 0, ""},
        {out + "--every 2m --features-format csv", 0, ""},
        {"--features - --json -", 2, "--features - writes the feature rows to stdout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run("--quiet " + c.args + " " + in);
        EXPECT_EQ(r.exit_code, c.exit_code);
        // An empty message is found at position 0 of any stderr, so the accepted cases pass this
        // check trivially.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.exit_code != 0) {
            // A refused command line must not start the replay, so stdout stays empty.
            EXPECT_EQ(r.out, "") << "nothing replayed";
        }
    }
    const ToolRun help = run("--help");
    // Help text goes to stdout and must mention each of the three options.
    for (const char* option : {"--features", "--features-format", "--every"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST_F(ReplayFeatures, FeaturesGoToStandardOutputWithQuiet) {
    const std::string in = dir / "input.jsonl";
    put(in, book_input());
    // With `-` as the path, the feature rows are written to stdout.
    const ToolRun piped = run("--quiet --features - --every event " + in);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    // Standard output must match, byte for byte, the file written from the same input and options.
    EXPECT_EQ(piped.out, features(book_input(), "--every event"));

    // Without --quiet the run is refused with exit 2.
    const ToolRun noisy = run("--features - " + in);
    EXPECT_EQ(noisy.exit_code, 2);
    EXPECT_NE(noisy.err.find("needs --quiet"), std::string::npos) << noisy.err;
}

}  // namespace
