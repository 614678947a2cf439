// Input files read through a pool of a few descriptors: streams merged through a pool of two
// read as if every file were open, and a file that went away or changed while its stream
// waited is an error naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "persist/market_data_segmented/segment_metadata.h"
#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/normalized_codec/normalized_record.h"
#include "persist/wal_frame.h"
#include "replay/event_merge.h"
#include "replay/jsonl_input.h"
#include "replay/wal_input.h"
#include "replay_tool_run.h"
#include "support/fs.h"

namespace {

namespace stdfs = std::filesystem;
using replay::ReadContext;

// Descriptors of this process open at the moment.
std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// Book updates `first` to `first + rows - 1` of instrument I<f> in a combined file, receive
// times interleaving with those of the other files; about 170 bytes a row, so a few hundred
// rows fill a read.
std::string combined_rows(int f, int rows, int first = 0) {
    std::string text;
    for (int i = first; i < first + rows; ++i) {
        const std::string ts = std::to_string(10 * i + f);
        text += R"({"venue":"V","symbol":"I)" + std::to_string(f) + R"(","seq":)" +
                std::to_string(i) + R"(,"side":"Bid","level":0,"price":)" +
                std::to_string(100 + i % 7) + R"(,"size":1,"action":"Upsert","ts_exchange_ns":)" +
                ts + R"(,"ts_recv_ns":)" + ts + "}\n";
    }
    return text;
}

struct Merged {
    std::vector<std::string> events;  // "instrument/sequence", in merge order
    std::optional<replay::ReadError> error;
    std::uint64_t bytes_read = 0;
    std::size_t most_open = 0;  // descriptors opened beyond those open before the inputs
};

// Opens `paths` with a pool of `capacity` descriptors and merges them; `between` runs once
// every stream has read its first window.
Merged merge(const std::vector<std::string>& paths, std::size_t capacity,
             const std::function<void()>& between = {}) {
    replay::Input input;
    ReadContext context{input, {}, 0, 0, std::nullopt, replay::FilePool(capacity)};
    replay::Streams streams;
    Merged m;
    const std::size_t before = open_descriptors();
    for (const std::string& p : paths) {
        EXPECT_TRUE(replay::is_wal_root(p) ? replay::open_wal_input(p, context, streams)
                                           : replay::open_jsonl_input(p, context, streams))
            << p;
    }
    EXPECT_EQ(open_descriptors(), before) << "inputs are checked and closed again";
    replay::EventMerge merge(streams, context);
    if (merge.start()) {
        if (between) {
            between();
        }
        replay::ReplayEvent e;
        while (merge.next(e)) {
            m.events.push_back(std::to_string(e.instrument) + "/" + std::to_string(e.sequence));
            if (m.events.size() % 97 == 0) {
                m.most_open = std::max(m.most_open, open_descriptors() - before);
            }
            EXPECT_LE(context.files.open_files(), capacity);
        }
    }
    m.error = context.error;
    m.bytes_read = context.bytes_read;
    return m;
}

TEST(ReplayFilePool, StreamsReadThroughTwoDescriptorsAsIfEveryFileWereOpen) {
    qx_test::ScratchDir dir;
    std::vector<std::string> paths;
    std::uint64_t bytes = 0;
    for (int f = 0; f < 6; ++f) {
        paths.push_back(dir / ("in" + std::to_string(f) + ".jsonl"));
        qx_test::put(paths.back(), combined_rows(f, 2000));
        bytes += stdfs::file_size(paths.back());
    }
    const Merged wide = merge(paths, 64);
    const Merged narrow = merge(paths, 2);
    ASSERT_FALSE(wide.error) << wide.error->message;
    ASSERT_FALSE(narrow.error) << narrow.error->message;
    EXPECT_EQ(wide.events.size(), 12000u);
    EXPECT_EQ(narrow.events, wide.events);
    EXPECT_EQ(narrow.bytes_read, bytes) << "every byte counted once, however often reopened";
    EXPECT_LE(narrow.most_open, 2u);
    EXPECT_GT(wide.most_open, 2u) << "the wide pool keeps more open: the narrow one did close";
}

TEST(ReplayFilePool, AFileChangedWhileItsStreamWaitedIsAnErrorNamingIt) {
    qx_test::ScratchDir dir;
    const std::string a = dir / "a.jsonl";
    const std::string b = dir / "b.jsonl";
    struct Case {
        const char* what;
        std::function<void()> change;  // done to `a` while it is closed
        std::string message;           // empty: no error
    };
    const Case cases[] = {
        {"untouched", [] {}, ""},
        {"appended to: read on",
         [&] { ASSERT_TRUE(qx::fs::append_to_file(a, combined_rows(0, 1, 5000))); }, ""},
        {"removed", [&] { stdfs::remove(a); },
         "cannot read " + a + ": it can no longer be opened: No such file or directory"},
        {"replaced by a copy",
         [&] {
             stdfs::copy_file(a, a + ".new");
             stdfs::rename(a + ".new", a);
         },
         "cannot read " + a + ": it was replaced by another file since it was opened"},
        {"cut short", [&] { stdfs::resize_file(a, 1000); },
         "cannot read " + a + ": it was cut to 1000 bytes since it was opened, after "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qx_test::put(a, combined_rows(0, 2000));
        qx_test::put(b, combined_rows(1, 2000));
        // One descriptor: b's first window closes a, which has more to read.
        const Merged m = merge({a, b}, 1, c.change);
        if (c.message.empty()) {
            EXPECT_FALSE(m.error) << m.error->message;
            EXPECT_GE(m.events.size(), 4000u);
            continue;
        }
        ASSERT_TRUE(m.error);
        EXPECT_EQ(m.error->failure, replay::ReadFailure::Unreadable);
        EXPECT_EQ(m.error->message.rfind(c.message, 0), 0u) << m.error->message;
        EXPECT_LT(m.events.size(), 4000u);
    }
}

// A write-ahead log of `records` trades of instrument W<f> in segments of about 100 KiB (some
// 950 records, so a log's first window is read from its first segment), receive times
// interleaving with those of the other logs.
void write_log(const std::string& root, int f, int records) {
    qx::persist::wal::SegmentedMarketDataWalConfig c;
    c.segment_root = root;
    c.segment_byte_target = 100 * 1024;
    auto wal = qx::persist::wal::SegmentedMarketDataWal::open(c);
    ASSERT_TRUE(wal) << wal.error().message;
    for (int i = 1; i <= records; ++i) {
        qx::TradePrint t;
        t.symbol = qx::SymbolId{"V", "W" + std::to_string(f)};
        t.price = 1000 + i % 9;
        t.size = 1 + i % 4;
        t.aggressor = i % 2 == 0 ? qx::Side::Bid : qx::Side::Ask;
        t.sequence = static_cast<std::uint64_t>(i);
        t.ts_exchange_ns = 10 * t.sequence + static_cast<std::uint64_t>(f);
        t.ts_recv_ns = t.ts_exchange_ns;
        const auto r = qx::persist::NormalizedMarketDataRecord::from_trade(t, 0);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(r.input().encode_into(bytes));
        ASSERT_TRUE((*wal)->append_record(qx::persist::wal::kTradeKind, t.sequence, 0,
                                          t.ts_exchange_ns, t.ts_recv_ns, bytes));
    }
}

TEST(ReplayFilePool, LogsTakePartInThePoolLikeFiles) {
    // Three logs of several segments and a JSON-lines file, through one descriptor.
    qx_test::ScratchDir dir;
    std::vector<std::string> paths;
    for (int f = 0; f < 3; ++f) {
        paths.push_back(dir / ("wal" + std::to_string(f)));
        write_log(paths.back(), f, 2000);
    }
    paths.push_back(dir / "rows.jsonl");
    qx_test::put(paths.back(), combined_rows(3, 2000));
    const Merged wide = merge(paths, 64);
    const Merged narrow = merge(paths, 1);
    ASSERT_FALSE(wide.error) << wide.error->message;
    ASSERT_FALSE(narrow.error) << narrow.error->message;
    EXPECT_EQ(wide.events.size(), 8000u);
    EXPECT_EQ(narrow.events, wide.events);
    EXPECT_EQ(narrow.bytes_read, wide.bytes_read);
    EXPECT_LE(narrow.most_open, 1u);

    // A segment that goes away while its log waits for its turn ends the read, naming it.
    const std::string first_segment = paths[0] + "/" + qx::persist::wal::segment_file_name(1);
    const Merged removed = merge(paths, 1, [&] { stdfs::remove(first_segment); });
    ASSERT_TRUE(removed.error);
    EXPECT_EQ(removed.error->failure, replay::ReadFailure::Unreadable);
    EXPECT_NE(removed.error->message.find(first_segment + ": No such file or directory"),
              std::string::npos)
        << removed.error->message;
}

}  // namespace
