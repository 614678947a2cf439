// qx-replay's results depend on the input alone: on its default event clock a wall clock that
// jumps ahead changes no byte of the summary or the feature file, and a replay split by
// instrument gives each instrument the rows of the whole replay, over hours of input where the
// pattern detector's 10-second memory runs out again and again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "replay_tool_run.h"

namespace {

using qx_test::lines_with;
using qx_test::put;
using qx_test::slurp;
using qx_test::ToolRun;

constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr std::uint64_t kStart = 1'767'225'600 * kSecond;

std::string store_book(std::uint64_t seq, const char* side, std::int64_t price, std::int64_t size,
                       std::uint64_t ts) {
    return R"({"schema":1,"seq":)" + std::to_string(seq) + R"(,"side":")" + side +
           R"(","level":0,"price":)" + std::to_string(price) + R"(,"size":)" +
           std::to_string(size) + R"(,"action":"Upsert","ts_exchange_ns":)" + std::to_string(ts) +
           R"(,"ts_recv_ns":)" + std::to_string(ts) + "}\n";
}

std::string store_trade(std::uint64_t seq, std::int64_t price, const char* aggressor,
                        std::uint64_t ts) {
    return R"({"schema":1,"seq":)" + std::to_string(seq) + R"(,"price":)" + std::to_string(price) +
           R"(,"size":1,"aggressor":")" + aggressor + R"(","ts_exchange_ns":)" +
           std::to_string(ts) + R"(,"ts_recv_ns":)" + std::to_string(ts) + "}\n";
}

// A store of three instruments with books and one with trades only, `cycles` cycles of 20 s
// each. In a cycle a book instrument gets two large quotes one tick and one second apart (a
// tail), a trade, then 12 s later a large quote one tick from the last (its predecessors are
// more than 10 s old by then: no tail), and a trade. The instruments' times interleave. The
// trades-only instrument trades once a minute: alone it would be silent for longer than the
// staleness limit, in the whole store never.
void write_store(const std::string& root, int cycles) {
    const char* symbols[] = {"A", "B", "C"};
    for (int k = 0; k < 3; ++k) {
        std::string book;
        std::string trades;
        std::uint64_t book_seq = 0;
        std::uint64_t trade_seq = 0;
        for (int i = 0; i < cycles; ++i) {
            const std::uint64_t t = kStart + static_cast<std::uint64_t>(i) * 20 * kSecond +
                                    static_cast<std::uint64_t>(k) * 1'000'000;
            const std::int64_t p = 1000 + 10 * k + i % 7;
            book += store_book(++book_seq, "Bid", p, 20000, t);
            book += store_book(++book_seq, "Ask", p + 1, 20000, t + kSecond);
            trades += store_trade(++trade_seq, p + 1, "Ask", t + 3 * kSecond / 2);
            book += store_book(++book_seq, "Bid", p, 20000, t + 13 * kSecond);
            trades += store_trade(++trade_seq, p, "Bid", t + 14 * kSecond);
        }
        put(root + "/X/" + symbols[k] + "/book.jsonl", book);
        put(root + "/X/" + symbols[k] + "/trades.jsonl", trades);
    }
    std::string sparse;
    for (int i = 0; i < cycles / 3; ++i) {
        sparse += store_trade(static_cast<std::uint64_t>(i + 1), 500 + i % 3, i % 2 ? "Ask" : "Bid",
                              kStart + static_cast<std::uint64_t>(i) * 60 * kSecond + 5);
    }
    put(root + "/X/Z/trades.jsonl", sparse);
}

// The CSV field `index` of `line` (no quoted fields in these inputs).
std::string field(const std::string& line, std::size_t index) {
    std::istringstream in(line);
    std::string f;
    for (std::size_t i = 0; i <= index; ++i) {
        std::getline(in, f, ',');
    }
    return f;
}

class ReplayClock : public qx_test::ReplayBinaryTest {
  protected:
    // Runs qx-replay with `args`, the wall clock jumping when `jumping`; the summary and the
    // feature file it wrote.
    struct Outputs {
        ToolRun run;
        std::string summary;
        std::string features;
    };
    Outputs replay(const std::string& args, bool jumping) {
        Outputs o;
#if defined(QX_REPLAY_PATH) && defined(QX_CLOCK_JUMP_SHIM)
        const std::string summary = dir / "summary.json";
        const std::string features = dir / "features.csv";
        std::filesystem::remove(summary);
        std::filesystem::remove(features);
        const std::string program = jumping ? "LD_PRELOAD=" QX_CLOCK_JUMP_SHIM " " QX_REPLAY_PATH
                                            : std::string(QX_REPLAY_PATH);
        o.run = qx_test::run_tool(
            program,
            "--quiet --json " + summary + " --features " + features + " --every event " + args,
            dir / "stderr.txt");
        o.summary = slurp(summary);
        o.features = slurp(features);
#else
        (void)args;
        (void)jumping;
#endif
        return o;
    }
};

TEST_F(ReplayClock, AJumpingWallClockChangesNoByteOfTheResults) {
    const std::string store = dir / "store";
    write_store(store, 30);
    const Outputs calm = replay(store, false);
    ASSERT_EQ(calm.run.exit_code, 0) << calm.run.err;
    ASSERT_GT(lines_with(calm.features, ",X,A,").size(), 50u);
    const Outputs jumping = replay(store, true);
    ASSERT_EQ(jumping.run.exit_code, 0) << jumping.run.err;
    EXPECT_EQ(jumping.summary, calm.summary);
    EXPECT_EQ(jumping.features, calm.features);

    // The wall clock does jump: on the system clock the quotes forget each other at once.
    const Outputs system_calm = replay("--clock system " + store, false);
    const Outputs system_jumping = replay("--clock system " + store, true);
    ASSERT_EQ(system_calm.run.exit_code, 0) << system_calm.run.err;
    ASSERT_EQ(system_jumping.run.exit_code, 0) << system_jumping.run.err;
    EXPECT_NE(system_jumping.features, system_calm.features);
    EXPECT_NE(system_calm.summary.find("\"events_per_second\""), std::string::npos)
        << "timings only on the system clock";
    EXPECT_EQ(calm.summary.find("\"seconds\""), std::string::npos);
}

TEST_F(ReplayClock, HoursOfInputSplitByInstrumentEqualTheWholeReplay) {
    const std::string store = dir / "store";
    write_store(store, 600);  // 3 h 20 min
    const Outputs whole = replay(store, false);
    ASSERT_EQ(whole.run.exit_code, 0) << whole.run.err;

    constexpr std::size_t kTailing = 24;  // column of tailing_detected
    ASSERT_EQ(field(lines_with(whole.features, "ts_exchange_ns")[0], kTailing), "tailing_detected");
    for (const char* symbol : {"A", "B", "C", "Z"}) {
        SCOPED_TRACE(symbol);
        const std::string name = std::string(",X,") + symbol + ",";
        const Outputs part = replay(store + "/X/" + symbol, false);
        ASSERT_EQ(part.run.exit_code, 0) << part.run.err;
        const std::vector<std::string> rows = lines_with(whole.features, name);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(lines_with(part.features, name), rows);
        if (std::string(symbol) == "Z") {
            continue;
        }
        // Trades alternate: after the tail (two quotes a second apart) and after a quote whose
        // predecessors are 12 s old, which the 10-second memory has let go.
        std::size_t tails = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            tails += field(rows[i], kTailing) == "1";
            EXPECT_EQ(field(rows[i], kTailing), i % 2 == 0 ? "1" : "0") << rows[i];
        }
        EXPECT_EQ(tails, rows.size() / 2 - 1) << "every cycle but the first";
    }
}

}  // namespace
