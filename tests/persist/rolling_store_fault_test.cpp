// The JSON-lines store under file-system faults: opening, writing and closing stream files,
// creating their directories, and the listing and deletions of retention, each failed in turn.
// A row reported not written is not in its file, and no part of it is either: a later row
// starts on a line of its own. A row reported written is in its file.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helpers/fault_sweep.h"
#include "helpers/scratch_dir.h"
#include "persist/rolling_store.h"
#include "support/fs.h"

namespace qx::persist {
namespace {

using fs::FsOp;

TradePrint trade(const std::string& symbol, std::uint64_t sequence) {
    TradePrint t;
    t.symbol = {"venue", symbol};
    t.sequence = sequence;
    t.price = 101;
    t.size = 3;
    t.aggressor = Side::Bid;
    t.ts_exchange_ns = 5;
    t.ts_recv_ns = 9;
    return t;
}

// A file's text, or "missing".
std::string text_of(const std::string& path) {
    auto text = fs::read_file(path);
    return text ? *text : "missing";
}

std::string row(const TradePrint& t) {
    return format_trade_row(t) + "\n";
}

TEST(RollingStoreFaults, ARowNotWrittenLeavesNoTraceInItsFile) {
    const std::string eio = fs::errno_text(EIO);
    const std::vector<qx_test::FaultTarget> calls = {
        {FsOp::MakeDir, ""},         {FsOp::Open, ".jsonl"}, {FsOp::Write, ".jsonl"},
        {FsOp::Write, ".jsonl", 20}, {FsOp::PathStat, ""},   {FsOp::FileStat, ".jsonl"},
        {FsOp::Close, ".jsonl"},
    };
    qx_test::sweep_faults(calls, [&](fs::FaultInjectingFileSystem& faults, const fs::Fault* fault) {
        const qx_test::ScratchDir dir;
        // One descriptor kept open: the two streams take turns, so files are closed and
        // opened again all the time.
        RollingStore store(dir.path(), std::nullopt, 1);
        std::map<std::string, std::string> expected;  // path -> the rows reported written
        const auto append = [&](const TradePrint& t) {
            const PersistStatus s = store.append_trade(t);
            if (s || s.error().row_written) {
                expected[store.stream_path("venue", t.symbol.symbol, "trades")] += row(t);
            }
            return s;
        };
        {
            const fs::ScopedFileSystem installed(faults);
            for (std::uint64_t i = 0; i < 8; ++i) {
                const PersistStatus s = append(trade(i % 2 == 0 ? "A" : "B", i));
                if (fault == nullptr) {
                    ASSERT_TRUE(s) << s.error().message;
                } else if (!s) {
                    EXPECT_EQ(s.error().message, eio);
                    EXPECT_FALSE(s.error().row_written);
                }
            }
        }
        // The store goes on once the system does: the next rows start lines of their own.
        for (std::uint64_t i = 8; i < 10; ++i) {
            ASSERT_TRUE(append(trade(i % 2 == 0 ? "A" : "B", i)));
        }
        for (const auto& [path, rows] : expected) {
            EXPECT_EQ(text_of(path), rows) << path;
        }
    });
}

TEST(RollingStoreFaults, RetentionFailuresKeepTheRowAndAreMadeUpLater) {
    const std::string eio = fs::errno_text(EIO);
    const std::uint64_t row_bytes = row(trade("new", 1)).size();
    struct Case {
        const char* what;
        fs::Fault fault;
        bool reported;  // whether the append reports it (with the row written)
    };
    const Case cases[] = {
        // A file that cannot be deleted is skipped (its size stays in the total) and the next
        // oldest goes instead.
        {"deleting the oldest file", fs::Fault::on(FsOp::Remove, "/old/"), false},
        {"listing the tree", fs::Fault::on(FsOp::ListDir, ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qx_test::ScratchDir dir;
        RollingStore store(dir.path(), RetentionPolicy{3 * row_bytes, 0});
        const std::string old_path = store.stream_path("venue", "old", "trades");
        const std::string mid_path = store.stream_path("venue", "mid", "trades");
        const std::string new_path = store.stream_path("venue", "new", "trades");
        ASSERT_TRUE(store.append_trade(trade("old", 1)));
        ASSERT_TRUE(store.append_trade(trade("old", 2)));
        ASSERT_TRUE(store.append_trade(trade("mid", 3)));
        // Dated behind the store's back: its next prune lists the tree again.
        ASSERT_TRUE(fs::set_mtime(old_path, 1000000000));
        ASSERT_TRUE(fs::set_mtime(mid_path, 2000000000));

        fs::FaultInjectingFileSystem faults;
        faults.add(c.fault);
        PersistStatus appended = PersistStatus();
        {
            const fs::ScopedFileSystem installed(faults);
            appended = store.append_trade(trade("new", 4));
        }
        EXPECT_EQ(faults.injected(), 1u);
        if (c.reported) {
            ASSERT_FALSE(appended);
            EXPECT_EQ(appended.error().message, eio);
            EXPECT_TRUE(appended.error().row_written);
        } else {
            EXPECT_TRUE(appended);
        }
        EXPECT_EQ(text_of(new_path), row(trade("new", 4)));
        EXPECT_TRUE(fs::exists(old_path)) << "the oldest file could not go yet";

        // The next append prunes what the failed one could not.
        ASSERT_TRUE(store.append_trade(trade("new", 5)));
        EXPECT_FALSE(fs::exists(old_path));
        EXPECT_EQ(text_of(new_path), row(trade("new", 4)) + row(trade("new", 5)));
    }
}

}  // namespace
}  // namespace qx::persist
