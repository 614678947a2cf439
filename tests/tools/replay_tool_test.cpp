// qx-replay run as a program over damaged, hostile and ordinary inputs: its exit status, its
// messages and its JSON summary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "persist/market_data_segmented/segment_metadata.h"
#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/normalized_codec/normalized_record.h"
#include "persist/wal_frame.h"
#include "replay_tool_run.h"

namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

using qx_test::lines_with;
using qx_test::put;
using qx_test::slurp;
using qx_test::ToolRun;

// Each test runs qx-replay with stderr kept in its own scratch directory, and is skipped when the
// binary is not built.
class ReplayTool : public qx_test::ReplayBinaryTest {
  protected:
    // Runs with --quiet --json and returns the summary (null when none was written).
    json run_json(const std::string& args, ToolRun& r) {
        const std::string out = dir / "summary.json";
        // The old summary is removed first, so a run that writes none, such as one stopped
        // part-way, yields null rather than an earlier run's summary.
        stdfs::remove(out);
        r = run("--quiet --json " + out + " " + args);
        return stdfs::exists(out) ? json::parse(slurp(out)) : json();
    }
};

// ---- write-ahead-log roots ----------------------------------------------------------------

std::string segment_path(const std::string& root, std::uint64_t id) {
    // The id is turned into the on-disk name, for example segment-00000000000000000002.qxmw for 2,
    // as the damage messages show.
    return root + "/" + qx::persist::wal::segment_file_name(id);
}

// Nine trades of CME/ESZ5 (sequences 1..9): trades 1-3 and a seal in segment 1, 4-6 and a
// seal in segment 2, 7-9 in the unsealed segment 3.
void write_log(const std::string& root) {
    // The 400-byte target works with the 107-byte trade frames described below to give the
    // per-segment layout that the cases' byte offsets and prefix counts assume. Changing it, or
    // the record contents, moves every expected offset and count.
    qx::persist::wal::SegmentedMarketDataWalConfig c;
    c.segment_root = root;
    c.segment_byte_target = 400;
    auto wal = qx::persist::wal::SegmentedMarketDataWal::open(c);
    ASSERT_TRUE(wal) << wal.error().message;
    // Trade i has price 1000 + i and size i, with an Ask aggressor when i is odd and a Bid when it
    // is even. Its exchange time is 1000·i ns and its receive time 5 ns later, so trade 4 arrives
    // at 4005 ns.
    for (std::uint64_t i = 1; i <= 9; ++i) {
        qx::TradePrint t;
        t.symbol = qx::SymbolId{"CME", "ESZ5"};
        t.price = 1000 + static_cast<std::int64_t>(i);
        t.size = static_cast<std::int64_t>(i);
        t.aggressor = i % 2 == 0 ? qx::Side::Bid : qx::Side::Ask;
        t.sequence = i;
        t.ts_exchange_ns = 1000 * i;
        t.ts_recv_ns = 1000 * i + 5;
        const auto r = qx::persist::NormalizedMarketDataRecord::from_trade(t, 0);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(r.input().encode_into(bytes));
        ASSERT_TRUE((*wal)->append_record(qx::persist::wal::kTradeKind, i, 0, t.ts_exchange_ns,
                                          t.ts_recv_ns, bytes));
    }
}

// XOR with 0x01 toggles the lowest bit of one byte. The file is rewritten truncated, so its length
// stays the same and only that byte differs.
void flip_bit(const std::string& path, std::size_t offset) {
    std::string bytes = slurp(path);
    ASSERT_LT(offset, bytes.size());
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each case writes a fresh nine-trade log, damages it and runs the tool three times. Without
// --allow-damaged it exits 4 and replays nothing. With it, it exits 0, replays the records before
// the damage and reports the same damage text in stderr and in the summary. The text summary on
// stdout names the damage too.
TEST_F(ReplayTool, DamagedLogIsRefusedOrReplayedUpToTheDamage) {
    struct Case {
        const char* what;
        std::function<void(const std::string& root)> damage;
        std::string where;  // the place and kind named in the message
        std::uint64_t prefix_trades;
    };
    // A trade frame is 64 header bytes and a 43-byte record: frame 2 of a segment starts at
    // byte 107, and byte 107 + 64 + 40 is inside its record's symbol text.
    const Case cases[] = {
        {"one flipped bit",
         [](const std::string& root) { flip_bit(segment_path(root, 2), 107 + 64 + 40); },
         "segment 2 (segment-00000000000000000002.qxmw), frame 2 at byte 107: checksum "
         "mismatch",
         4},
        {"a missing middle segment",
         [](const std::string& root) { stdfs::remove(segment_path(root, 2)); },
         "segment 3 (segment-00000000000000000003.qxmw): missing segment (expected segment 2)", 3},
        {"a torn tail",
         [](const std::string& root) {
             // Cutting one byte leaves the third frame of segment 3, which starts at 2 × 107 =
             // 214, short, so trades 1 to 8 replay.
             const std::string p = segment_path(root, 3);
             stdfs::resize_file(p, stdfs::file_size(p) - 1);
         },
         "segment 3 (segment-00000000000000000003.qxmw), frame 3 at byte 214: torn frame", 8},
        {"two segments swapped",
         [](const std::string& root) {
             // The swap goes through a third name because renaming onto an existing path replaces
             // it. Afterwards the file named for segment 2 holds the old segment 3 frames, so only
             // segment 1's three trades come before the reported gap.
             stdfs::rename(segment_path(root, 2), root + "/x");
             stdfs::rename(segment_path(root, 3), segment_path(root, 2));
             stdfs::rename(root + "/x", segment_path(root, 3));
         },
         "segment 2 (segment-00000000000000000002.qxmw), frame 1 at byte 0: sequence gap "
         "(expected 5, found 9)",
         3},
    };
    // With the flipped bit, segment 1's three trades and the first frame of segment 2 pass, giving
    // 4. With segment 2 removed, only segment 1's 3 remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = dir / "wal";
        // The previous case's log is cleared so each case damages a freshly written one.
        stdfs::remove_all(root);
        write_log(root);
        c.damage(root);

        // Exit status 4 with empty stdout: the damage is refused before any replay begins.
        const ToolRun refused = run(root);
        EXPECT_EQ(refused.exit_code, 4);
        EXPECT_NE(refused.err.find(c.where), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("nothing was replayed"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "") << "nothing is replayed";

        ToolRun allowed;
        // The damage text is carried unchanged into damaged_logs, and replayed_records equals
        // events because this log is the only input.
        const json s = run_json("--allow-damaged " + root, allowed);
        EXPECT_EQ(allowed.exit_code, 0) << allowed.err;
        EXPECT_NE(allowed.err.find(c.where), std::string::npos) << allowed.err;
        ASSERT_TRUE(s.is_object());
        EXPECT_EQ(s["events"], c.prefix_trades);
        ASSERT_EQ(s["damaged_logs"].size(), 1u);
        EXPECT_EQ(s["damaged_logs"][0]["root"], root);
        EXPECT_EQ(s["damaged_logs"][0]["damage"], c.where);
        EXPECT_EQ(s["damaged_logs"][0]["replayed_records"], c.prefix_trades);
        // The instrument count is asserted only when something was replayed, since an empty prefix
        // leaves no instrument to check.
        if (c.prefix_trades > 0) {
            ASSERT_EQ(s["instruments"].size(), 1u);
            EXPECT_EQ(s["instruments"][0]["trades"], c.prefix_trades);
        }

        // The text summary says what was skipped too.
        const ToolRun text = run("--allow-damaged " + root);
        EXPECT_NE(text.out.find("damaged write-ahead log " + root + ": " + c.where),
                  std::string::npos)
            << text.out;
    }
}

// An undamaged log replays all nine trades, adds no damaged_logs entry and, under --quiet, writes
// nothing at all to stderr.
TEST_F(ReplayTool, CleanLogIsReplayedWhole) {
    const std::string root = dir / "wal";
    write_log(root);
    ToolRun r;
    const json s = run_json(root, r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s["events"], 9);
    EXPECT_TRUE(s["damaged_logs"].empty());
    EXPECT_EQ(r.err, "");
}

// ---- JSON-lines inputs --------------------------------------------------------------------

std::string trade(std::uint64_t seq, std::uint64_t ts, const std::string& extra = "") {
    // Rows carry no venue or symbol unless extra adds them: in a store the directories supply
    // them, while standalone files pass them through extra. extra is spliced in before the closing
    // brace, and ts serves as both the exchange and the receive time.
    return R"({"schema":1,"seq":)" + std::to_string(seq) + R"(,"price":100,"size":2,)" +
           R"("aggressor":"Bid","ts_exchange_ns":)" + std::to_string(ts) + R"(,"ts_recv_ns":)" +
           std::to_string(ts) + extra + "}\n";
}

TEST_F(ReplayTool, StoreDirectoryNamesAreDecoded) {
    const std::string store = dir / "store";
    // A leading '%' marks an encoded directory name; here %2F decodes to '/' and %20 to a space,
    // so this file is instrument BTC/USD, X Y with two trades.
    put(store + "/%BTC%2FUSD/%X%20Y/trades.jsonl", trade(1, 10) + trade(2, 20));
    put(store + "/CME/ESZ6/trades.jsonl", trade(1, 15));
    // A shortened long name cannot be turned back: replayed under the name, with a warning.
    const std::string shortened = "%~AAAA~0123456789abcdef0123456789abcdef";
    put(store + "/CME/" + shortened + "/trades.jsonl", trade(1, 30));
    // A name decoding to bytes that are not UTF-8 cannot reach the engine: skipped.
    put(store + "/CME/%%FF/trades.jsonl", trade(1, 40));

    // The shortened name is replayed under its literal text and the non-UTF-8 one is dropped, each
    // adding one of the two warnings. Events come to 2 + 1 + 1 = 4, with nothing from the skipped
    // directory.
    ToolRun r;
    const json s = run_json(store, r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names;
    for (const json& i : s["instruments"]) {
        names.push_back(i["venue"].get<std::string>() + "|" + i["symbol"].get<std::string>() + "|" +
                        std::to_string(i["trades"].get<int>()));
    }
    // The expected list also fixes the order in which the summary lists the instruments.
    EXPECT_EQ(names,
              (std::vector<std::string>{"BTC/USD|X Y|2", "CME|" + shortened + "|1", "CME|ESZ6|1"}));
    EXPECT_EQ(s["events"], 4);
    ASSERT_EQ(s["warnings"].size(), 2u);
    EXPECT_NE(r.err.find(shortened + ": not a name the store writes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("%%FF: the name decodes to text that is not UTF-8; skipped"),
              std::string::npos)
        << r.err;
}

TEST_F(ReplayTool, BadRowsAreCountedWithFileAndLineAndStrictStopsAtTheFirst) {
    const std::string file = dir / "mixed.jsonl";
    const std::string v = R"(,"venue":"V","symbol":"S")";
    // Rows 1 and 6 are good. Row 2's size is one past the largest signed 64-bit value, row 3 is
    // blank and is neither replayed nor reported, and row 4 has a negative receive time. Row 5
    // names an unknown aggressor, and row 7 is cut to 25 characters with no newline. That makes 2
    // events, 3 skipped and 1 incomplete.
    put(file,
        trade(1, 10, v) +  // 1 good
            R"({"seq":2,"price":1,"size":9223372036854775808,"aggressor":"Ask","ts_exchange_ns":1,"ts_recv_ns":1,"venue":"V","symbol":"S"})"
            "\n" +  // 2 size
            "\n" +  // 3 empty
            R"({"seq":3,"price":1,"size":1,"aggressor":"Ask","ts_exchange_ns":1,"ts_recv_ns":-1,"venue":"V","symbol":"S"})"
            "\n" +                                                             // 4 time
            trade(4, 20, R"(,"venue":"V","symbol":"S","aggressor":"Sell")") +  // 5 enum
            trade(5, 30, v) +                                                  // 6 good
            trade(6, 40, v).substr(0, 25));                                    // 7 cut

    ToolRun r;
    const json s = run_json(file, r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s["events"], 2);
    EXPECT_EQ(s["skipped_rows"], 3);
    EXPECT_EQ(s["incomplete_rows"], 1);
    const json& bad = s["bad_rows"];
    ASSERT_EQ(bad.size(), 4u);
    // Row 5 holds "aggressor" twice, "Bid" then "Sell". The expected reason quotes "Sell", so the
    // later key is the one checked.
    const std::pair<int, std::string> expected[] = {
        {2, "\"size\" is out of range"},
        {4, "\"ts_recv_ns\" is out of range"},
        {5, "unknown \"aggressor\" \"Sell\""},
        {7, "incomplete last row: not valid JSON"},
    };
    // Each bad row names its file and 1-based line, and the reason is matched as a substring.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bad[i]["file"], file);
        EXPECT_EQ(bad[i]["line"], expected[i].first);
        EXPECT_NE(bad[i]["reason"].get<std::string>().find(expected[i].second), std::string::npos)
            << bad[i]["reason"];
    }

    // Quiet, the run still says that rows were left out.
    const ToolRun quiet = run("--quiet " + file);
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_NE(quiet.err.find("qx-replay: warning: 4 rows left out (3 skipped, 1 incomplete)"),
              std::string::npos)
        << quiet.err;

    const ToolRun strict = run("--strict " + file);
    EXPECT_EQ(strict.exit_code, 5);
    EXPECT_NE(strict.err.find(file + ":2: \"size\" is out of range"), std::string::npos)
        << strict.err;
    EXPECT_EQ(strict.out, "") << "no summary";

    // A row cut at the end of a file still being written is not a bad row, even when strict.
    const std::string growing = dir / "growing.jsonl";
    // The second row is cut to 40 characters with no newline, and strict mode still exits 0,
    // counting it only as incomplete.
    put(growing, trade(1, 10, v) + trade(2, 20, v).substr(0, 40));
    ToolRun g;
    const json gs = run_json("--strict " + growing, g);
    EXPECT_EQ(g.exit_code, 0) << g.err;
    EXPECT_EQ(gs["events"], 1);
    EXPECT_EQ(gs["incomplete_rows"], 1);
}

// Both cases exit 1 with empty stdout. The unreadable input is found before replay begins, even
// when it sits between readable ones.
TEST_F(ReplayTool, InputsThatCannotBeReadStopTheRunBeforeAnyReplay) {
    const std::string good = dir / "good.jsonl";
    put(good, trade(1, 10, R"(,"venue":"V","symbol":"S")"));
    const std::string odd_store = dir / "store";
    // book.jsonl is made as a directory where the store layout expects a regular file.
    stdfs::create_directories(odd_store + "/V/S/book.jsonl");  // a directory, not a file

    struct Case {
        const char* what;
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"a missing input among several", good + " " + (dir / "missing.jsonl") + " " + good,
         "cannot read " + (dir / "missing.jsonl") + ": no such file or directory"},
        {"a stream file that is a directory", odd_store,
         odd_store + "/V/S/book.jsonl is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }

    // V is given no permissions so that listing it fails. They are restored straight after the
    // run, before any check, so the scratch directory can still be removed.
    if (::geteuid() != 0) {  // permissions do not stop the superuser
        const std::string locked = dir / "locked";
        stdfs::create_directories(locked + "/V/S");
        stdfs::permissions(locked + "/V", stdfs::perms::none);
        const ToolRun r = run(locked);
        stdfs::permissions(locked + "/V", stdfs::perms::owner_all);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("cannot list " + locked + "/V"), std::string::npos) << r.err;
    }
}

// Engine-side failures exit 1 and quote the library's own message after the tool's prefix, both
// for a missing configuration file and for a recording root that is a plain file.
TEST_F(ReplayTool, EngineFailuresAreWordedWithTheLibrarysTexts) {
    const std::string good = dir / "good.jsonl";
    put(good, trade(1, 10, R"(,"venue":"V","symbol":"S")"));
    const std::string not_a_dir = dir / "a-file";
    put(not_a_dir, "");

    struct Case {
        const char* what;
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"a configuration file that is not there",
         "--config " + (dir / "missing.toml") + " " + good,
         "qx-replay: engine creation failed: invalid argument: io error: cannot read "
         "configuration file " +
             (dir / "missing.toml") + ": No such file or directory (os error 2)"},
        {"a log root that is a file", "--record-wal " + not_a_dir + " " + good,
         "qx-replay: cannot record into " + not_a_dir + ": i/o failure: Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ReplayTool, EqualReceiveTimesKeepInputOrder) {
    // Two book updates of one level at one receive time: the later one read wins the level.
    auto book = [](int price) {
        return R"({"venue":"V","symbol":"S","seq":0,"side":"Bid","level":0,"price":)" +
               std::to_string(price) +
               R"(,"size":1,"action":"Upsert","ts_exchange_ns":5,"ts_recv_ns":5})"
               "\n";
    };
    const std::string a = dir / "a.jsonl";
    const std::string b = dir / "b.jsonl";
    put(a, book(100));
    put(b, book(200));
    // Whichever file is named second is applied later and sets best_bid: 200 for "a b" and 100 for
    // "b a", in both reading modes.
    for (const auto& [args, bid] : {std::pair{a + " " + b, 200}, std::pair{b + " " + a, 100},
                                    std::pair{"--in-memory " + a + " " + b, 200},
                                    std::pair{"--in-memory " + b + " " + a, 100}}) {
        ToolRun r;
        const json s = run_json(args, r);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Both files give venue V and symbol S, so their rows merge into one instrument with two
        // book updates.
        ASSERT_EQ(s["instruments"].size(), 1u) << "one instrument across both inputs";
        EXPECT_EQ(s["instruments"][0]["book_updates"], 2);
        EXPECT_EQ(s["instruments"][0]["book"]["best_bid"], bid) << args;
    }
}

// A store book row (no venue or symbol: the directories name them).
std::string store_bid(std::uint64_t seq, int price, std::uint64_t ts) {
    // Each row is a level-0 bid upsert of size 3, with ts used as both times.
    return R"({"schema":1,"seq":)" + std::to_string(seq) + R"(,"side":"Bid","level":0,"price":)" +
           std::to_string(price) + R"(,"size":3,"action":"Upsert","ts_exchange_ns":)" +
           std::to_string(ts) + R"(,"ts_recv_ns":)" + std::to_string(ts) + "}\n";
}

TEST_F(ReplayTool, AnInstrumentDirectoryReplaysAsItsPartOfTheStore) {
    // Two instruments whose events interleave in time; one with names the store encodes.
    const std::string store = dir / "store";
    put(store + "/%BTC%2FUSD/%X%20Y/book.jsonl", store_bid(1, 99, 5) + store_bid(2, 98, 25));
    put(store + "/%BTC%2FUSD/%X%20Y/trades.jsonl", trade(1, 10) + trade(2, 30));
    put(store + "/CME/ESZ6/book.jsonl", store_bid(1, 97, 7));
    put(store + "/CME/ESZ6/trades.jsonl", trade(1, 15) + trade(2, 20) + trade(3, 35));

    // --features - with --every event writes the feature CSV to stdout, giving one row per trade
    // after the header: 2 + 3 = 5.
    const ToolRun whole = run("--quiet --every event --features - " + store);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    ASSERT_EQ(lines_with(whole.out, ",").size(), 6u) << whole.out;  // the header, five trades
    struct Case {
        std::string path;  // as given on the command line
        std::string name;  // the rows' venue and symbol
    };
    // A trailing slash or "/." names the same instrument directory, and its rows carry the decoded
    // venue and symbol exactly as the whole-store run does.
    const Case cases[] = {
        {store + "/%BTC%2FUSD/%X%20Y", ",BTC/USD,X Y,"},
        {store + "/%BTC%2FUSD/%X%20Y/", ",BTC/USD,X Y,"},
        {store + "/CME/ESZ6", ",CME,ESZ6,"},
        {store + "/CME/ESZ6/.", ",CME,ESZ6,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun part = run("--quiet --every event --features - " + c.path);
        ASSERT_EQ(part.exit_code, 0) << part.err;
        EXPECT_EQ(part.err, "");
        // The rows are picked by the ",venue,symbol," text, and they must equal the whole-store
        // rows for that instrument.
        const std::vector<std::string> rows = lines_with(part.out, c.name);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(rows, lines_with(whole.out, c.name));
        // Every comma line except the header must be one of this instrument's rows.
        EXPECT_EQ(lines_with(part.out, ",").size(), rows.size() + 1) << "only its own rows";
    }
    // Two instrument directories merge by receive time as the whole store does.
    const ToolRun both = run("--quiet --every event --features - " + store + "/%BTC%2FUSD/%X%20Y " +
                             store + "/CME/ESZ6");
    // Two instrument directories given together merge by receive time into output identical to the
    // whole store's.
    EXPECT_EQ(both.out, whole.out);
}

TEST_F(ReplayTool, ProgressLinesCountEventsAndInputBytes) {
    const std::string store = dir / "store";
    put(store + "/CME/ESZ6/book.jsonl", store_bid(1, 97, 7));
    put(store + "/CME/ESZ6/trades.jsonl", trade(1, 15) + trade(2, 20));
    // total is the byte size of both inputs, which the final progress line repeats once everything
    // has been read.
    const auto total = stdfs::file_size(store + "/CME/ESZ6/book.jsonl") +
                       stdfs::file_size(store + "/CME/ESZ6/trades.jsonl");
    for (const bool in_memory : {false, true}) {
        SCOPED_TRACE(in_memory);
        const ToolRun r =
            run(std::string("--quiet --progress ") + (in_memory ? "--in-memory " : "") + store);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // At most one line per 100 ms while it runs (none for so short a run) and one at the
        // end, with the whole input read.
        const std::vector<std::string> lines = lines_with(r.err, "");
        ASSERT_FALSE(lines.empty());
        // The last line gives the event count, one book update plus two trades = 3, followed by
        // the byte total twice.
        EXPECT_EQ(lines.back(),
                  "progress 3 " + std::to_string(total) + " " + std::to_string(total));
        for (const std::string& line : lines) {
            // rfind from position 0 can match only at the start, so this checks that every line
            // begins with "progress ".
            EXPECT_EQ(line.rfind("progress ", 0), 0u) << line;
        }
    }
    // Without --progress, a quiet run leaves stderr empty.
    EXPECT_EQ(run("--quiet " + store).err, "") << "no progress lines unless asked";
}

// A book update of V/S at receive (and exchange) time `ts`, for combined files.
std::string bid(std::uint64_t ts, int price) {
    // seq equals ts, so sequence numbers rise with receive time.
    return R"({"venue":"V","symbol":"S","seq":)" + std::to_string(ts) +
           R"(,"side":"Bid","level":0,"price":)" + std::to_string(price) +
           R"(,"size":1,"action":"Upsert","ts_exchange_ns":)" + std::to_string(ts) +
           R"(,"ts_recv_ns":)" + std::to_string(ts) + "}\n";
}

TEST_F(ReplayTool, StreamingAndInMemoryReplaysAgree) {
    // A store of three instruments whose files interleave in time, one file with rows a little
    // out of order, and a combined file: both readers hand the engine the same events in the
    // same order, so the summaries and the feature series are equal.
    const std::string store = dir / "store";
    // For instrument k, row i sits at t = 5,000,000·i + 1000·k ns, so the three instruments
    // interleave 1 µs apart and each trade follows its book row by 7 ns. Book rows alternate Bid
    // at 100 and Ask at 101.
    const char* symbols[] = {"A", "B", "C"};
    for (int k = 0; k < 3; ++k) {
        std::string trades;
        std::string book;
        for (int i = 0; i < 400; ++i) {
            const std::uint64_t t = 5'000'000ull * i + 1000 * k;
            trades += trade(i + 1, t + 7, "");
            book += R"({"schema":1,"seq":)" + std::to_string(i + 1) + R"(,"side":")" +
                    (i % 2 ? "Ask" : "Bid") + R"(","level":0,"price":)" +
                    std::to_string(100 + (i % 2)) + R"(,"size":)" + std::to_string(1 + i % 5) +
                    R"(,"action":"Upsert","ts_exchange_ns":)" + std::to_string(t) +
                    R"(,"ts_recv_ns":)" + std::to_string(t) + "}\n";
        }
        put(store + "/X/" + symbols[k] + "/trades.jsonl", trades);
        put(store + "/X/" + symbols[k] + "/book.jsonl", book);
    }
    std::string jittered;  // pairs of rows swapped
    // i ^ 1 swaps each even index with the next odd one, giving times 3,000,011, 11, 9,000,011,
    // 6,000,011 and so on, with each pair 3 ms out of order.
    for (int i = 0; i < 300; ++i) {
        jittered += bid(static_cast<std::uint64_t>(3'000'000ull * (i ^ 1) + 11), 90 + i % 7);
    }
    const std::string combined = dir / "combined.jsonl";
    put(combined, jittered);

    json summaries[2];
    std::string features[2];
    const char* modes[] = {"", "--in-memory "};
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(modes[m]);
        const std::string csv = dir / ("features" + std::to_string(m) + ".csv");
        ToolRun r;
        summaries[m] = run_json(std::string(modes[m]) + "--features " + csv + " --every 100ms " +
                                    store + " " + combined,
                                r);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // 3 instruments × (400 trades + 400 book rows) + 300 combined rows = 2700 events.
        EXPECT_EQ(summaries[m]["events"], 3 * 800 + 300);
        features[m] = slurp(csv);
    }
    EXPECT_EQ(summaries[0]["instruments"], summaries[1]["instruments"]);
    // Requiring more than 40 feature lines makes the byte-for-byte comparison cover a real series,
    // not two near-empty files.
    EXPECT_GT(std::count(features[0].begin(), features[0].end(), '\n'), 40);
    EXPECT_EQ(features[0], features[1]);
}

TEST_F(ReplayTool, RowsTooFarOutOfOrderStopTheStreamingReplayAndNotTheInMemoryOne) {
    // 600 rising rows, then one earlier than all of them: streaming cannot put it in place.
    std::string rows;
    for (int i = 1; i <= 600; ++i) {
        rows += bid(1000 + static_cast<std::uint64_t>(i), 100);
    }
    rows += bid(5, 50);
    const std::string file = dir / "late.jsonl";
    put(file, rows);

    ToolRun r;
    const json s = run_json(file, r);
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_TRUE(s.is_null()) << "no summary for a replay that stopped part-way";
    EXPECT_NE(r.err.find(file + ":601: receive time 5 is earlier than"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--in-memory"), std::string::npos) << r.err;

    ToolRun sorted;
    // In-memory reading orders all 601 rows first, so the price-50 row at time 5 is applied before
    // the rest and the level ends at 100.
    const json ss = run_json("--in-memory " + file, sorted);
    EXPECT_EQ(sorted.exit_code, 0) << sorted.err;
    EXPECT_EQ(ss["events"], 601);
    EXPECT_EQ(ss["instruments"][0]["book"]["best_bid"], 100) << "the early row went first";
}

TEST_F(ReplayTool, ARowLongerThanTheLimitIsABadRowAndLinesAfterItKeepTheirNumbers) {
    const std::string v = R"(,"venue":"V","symbol":"S")";
    const std::string file = dir / "long.jsonl";
    put(file, trade(1, 10, v) + std::string(1100 * 1024, 'x') + "\n" + trade(2, 20, v) +
                  R"({"oops")"
                  "\n" +
                  std::string(1100 * 1024, 'y'));

    ToolRun r;
    const json s = run_json(file, r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s["events"], 2);
    EXPECT_EQ(s["skipped_rows"], 2);
    EXPECT_EQ(s["incomplete_rows"], 1);
    const json& bad = s["bad_rows"];
    ASSERT_EQ(bad.size(), 3u) << bad;
    // The over-long row still counts as one line, so the lines after it keep their true numbers.
    EXPECT_EQ(bad[0]["line"], 2);
    EXPECT_EQ(bad[0]["reason"], "longer than 1048576 bytes");
    EXPECT_EQ(bad[1]["line"], 4);
    EXPECT_EQ(bad[2]["line"], 5);
    EXPECT_EQ(bad[2]["reason"], "incomplete last row: longer than 1048576 bytes");
}

// ---- the command line ---------------------------------------------------------------------

TEST_F(ReplayTool, CommandLine) {
    struct Case {
        std::string args;
        int exit_code;
        std::string message;  // in stderr
    };
    // Usage errors exit 2 and print the usage line: an unknown option, --json with no path, no
    // input at all, and --config with no file.
    const Case cases[] = {
        {"--bogus x", 2, "--bogus"},
        {"--json", 2, "--json"},
        {"", 2, "INPUT is required"},
        {"--config", 2, "--config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: qx-replay"), std::string::npos) << r.err;
    }
    // --help exits 0 and prints to stdout a text naming every option and the exit statuses.
    const ToolRun help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    for (const char* option :
         {"--config", "--json", "--record-wal", "--quiet", "--strict", "--allow-damaged",
          "--in-memory", "--features", "--every", "--progress", "--help", "exit status"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
