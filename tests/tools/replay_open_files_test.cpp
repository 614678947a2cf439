// qx-replay over more input files than the process may open: run with a low limit on open
// descriptors (in the child only), it replays what it replays without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "replay_tool_run.h"

namespace {

using nlohmann::json;
using qx_test::put;
using qx_test::slurp;
using qx_test::ToolRun;

// The descriptor limit of the limited runs: far below the files of the stores below.
constexpr int kLimit = 64;

std::string store_book(std::uint64_t seq, const char* side, std::int64_t price, std::uint64_t ts) {
    return R"({"schema":1,"seq":)" + std::to_string(seq) + R"(,"side":")" + side +
           R"(","level":0,"price":)" + std::to_string(price) +
           R"(,"size":2,"action":"Upsert","ts_exchange_ns":)" + std::to_string(ts) +
           R"(,"ts_recv_ns":)" + std::to_string(ts) + "}\n";
}

std::string store_trade(std::uint64_t seq, std::int64_t price, std::uint64_t ts) {
    return R"({"schema":1,"seq":)" + std::to_string(seq) + R"(,"price":)" + std::to_string(price) +
           R"(,"size":1,"aggressor":")" + (seq % 2 ? "Ask" : "Bid") + R"(","ts_exchange_ns":)" +
           std::to_string(ts) + R"(,"ts_recv_ns":)" + std::to_string(ts) + "}\n";
}

// A store of `instruments` instruments on two venues, each with a book and a trade file of
// `rows` rows; the instruments' receive times interleave, so the merge takes from every file
// in turn.
void write_store(const std::string& root, int instruments, int rows) {
    for (int k = 0; k < instruments; ++k) {
        std::string book;
        std::string trades;
        const std::int64_t mid = 1000 + 10 * k;
        for (int i = 0; i < rows; ++i) {
            const std::uint64_t ts =
                1'000'000 * static_cast<std::uint64_t>(i) + static_cast<std::uint64_t>(k);
            const auto seq = static_cast<std::uint64_t>(i + 1);
            book += store_book(seq, i % 2 ? "Ask" : "Bid", mid + (i % 2 ? 1 : -1) + i % 3, ts);
            trades += store_trade(seq, mid + i % 5 - 2, ts + 500);
        }
        const std::string dir =
            root + (k % 2 ? "/XETR/" : "/CME/") + "S" + std::to_string(10000 + k);
        put(dir + "/book.jsonl", book);
        put(dir + "/trades.jsonl", trades);
    }
}

// The summary without what differs from run to run: timings and the engine's metrics.
json comparable(json summary) {
    for (const char* key : {"seconds", "events_per_second", "metrics", "signal_metrics"}) {
        summary.erase(key);
    }
    return summary;
}

class ReplayOpenFiles : public qx_test::ReplayBinaryTest {
  protected:
    // Runs qx-replay --quiet --json on `args`, under a limit of `limit` open descriptors when
    // it is not 0, and returns the summary (null when none was written).
    json replay(const std::string& args, int limit, ToolRun& r) {
#ifdef QX_REPLAY_PATH
        const std::string out = dir / "summary.json";
        std::filesystem::remove(out);
        const std::string program =
            limit > 0 ? "ulimit -n " + std::to_string(limit) + " && exec " QX_REPLAY_PATH
                      : std::string(QX_REPLAY_PATH);
        r = qx_test::run_tool(program, "--quiet --json " + out + " " + args, dir / "stderr.txt");
        return std::filesystem::exists(out) ? json::parse(slurp(out)) : json();
#else
        (void)args;
        (void)limit;
        (void)r;
        return json();
#endif
    }
};

TEST_F(ReplayOpenFiles, StoresWithMoreFilesThanTheLimitReplayAsWithoutIt) {
    struct Case {
        const char* what;
        int instruments;
        int rows;  // per file
    };
    const Case cases[] = {
        // 600 files of a few rows: each is read whole at once.
        {"many instruments", 300, 3},
        // 80 files longer than the read-ahead window: files are read in turns, so one left
        // waiting must be read on later from where it stopped.
        {"files longer than the read-ahead window", 40, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string store = dir / "store";
        std::filesystem::remove_all(store);
        write_store(store, c.instruments, c.rows);
        const std::uint64_t events = 2ull * static_cast<std::uint64_t>(c.instruments * c.rows);
        for (const char* mode : {"", "--in-memory "}) {
            SCOPED_TRACE(mode);
            ToolRun free_run;
            const json want = replay(mode + store, 0, free_run);
            ASSERT_EQ(free_run.exit_code, 0) << free_run.err;
            ASSERT_EQ(want["events"], events);
            ASSERT_EQ(want["instruments"].size(), static_cast<std::size_t>(c.instruments));

            ToolRun limited;
            const json got = replay(mode + store, kLimit, limited);
            ASSERT_EQ(limited.exit_code, 0) << limited.err;
            EXPECT_EQ(limited.err, "");
            EXPECT_EQ(comparable(got), comparable(want));
        }
    }
}

TEST_F(ReplayOpenFiles, ManyInputsOnTheCommandLineReplayUnderTheLimit) {
    // One instrument's directory per argument, more of them than descriptors, in the store's
    // order: replayed as the whole store is.
    const std::string store = dir / "store";
    write_store(store, 60, 4);
    std::vector<std::string> parts;
    for (const auto& venue : std::filesystem::directory_iterator(store)) {
        for (const auto& symbol : std::filesystem::directory_iterator(venue.path())) {
            parts.push_back(symbol.path().string());
        }
    }
    std::sort(parts.begin(), parts.end());
    std::string args;
    for (const std::string& part : parts) {
        args += " " + part;
    }
    ToolRun whole;
    const json want = replay(store, 0, whole);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    ToolRun split;
    const json got = replay(args, kLimit, split);
    ASSERT_EQ(split.exit_code, 0) << split.err;
    EXPECT_EQ(comparable(got), comparable(want));
}

}  // namespace
