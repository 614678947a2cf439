// The replay feed's reader thread: batches handed over from the reader equal the in-memory
// read and sort, instruments arrive before the events naming them, and a feed dropped part-way
// stops its reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "replay/event_feed.h"
#include "replay_tool_run.h"

namespace {

using replay::EventFeed;

// Three combined files of `rows` book updates each, instruments I0..I4 in turn, receive times
// interleaving across the files with ties.
std::vector<std::string> write_inputs(const qx_test::ScratchDir& dir, int rows) {
    std::vector<std::string> paths;
    for (int f = 0; f < 3; ++f) {
        std::string text;
        for (int i = 0; i < rows; ++i) {
            const std::string ts = std::to_string(10 * (i / 2) + f);
            text += R"({"venue":"V","symbol":"I)" + std::to_string((i + f) % 5) + R"(","seq":)" +
                    std::to_string(i) + R"(,"side":"Bid","level":0,"price":)" +
                    std::to_string(100 + f) + R"(,"size":1,"action":"Upsert","ts_exchange_ns":)" +
                    ts + R"(,"ts_recv_ns":)" + ts + "}\n";
        }
        paths.push_back(dir / ("in" + std::to_string(f) + ".jsonl"));
        qx_test::put(paths.back(), text);
    }
    return paths;
}

struct Read {
    std::vector<std::string> events;  // "instrument name/sequence/price", in replay order
    std::size_t batches = 0;
};

Read read_all(const std::vector<std::string>& paths, EventFeed::Mode mode) {
    replay::Input input;
    EventFeed feed(input, {});
    Read r;
    for (const std::string& p : paths) {
        EXPECT_TRUE(feed.open(p));
    }
    EXPECT_TRUE(feed.start(mode));
    std::vector<std::string> names;
    while (const replay::EventBatch* batch = feed.next()) {
        ++r.batches;
        for (const replay::Instrument& i : batch->new_instruments) {
            names.push_back(i.venue + ":" + i.symbol);
        }
        for (const replay::ReplayEvent& e : batch->events) {
            EXPECT_LT(e.instrument, names.size()) << "named before it is used";
            r.events.push_back(names.at(e.instrument) + "/" + std::to_string(e.sequence) + "/" +
                               std::to_string(e.price));
        }
    }
    EXPECT_FALSE(feed.error());
    EXPECT_DOUBLE_EQ(feed.progress(), 1.0);
    return r;
}

TEST(ReplayFeed, StreamingBatchesEqualTheInMemorySort) {
    qx_test::ScratchDir dir;
    const auto paths = write_inputs(dir, 6000);
    const Read streamed = read_all(paths, EventFeed::Mode::Streaming);
    const Read sorted = read_all(paths, EventFeed::Mode::InMemory);
    ASSERT_EQ(streamed.events.size(), 18000u);
    EXPECT_GT(streamed.batches, 4u) << "more batches than are in flight at once";
    EXPECT_EQ(streamed.events, sorted.events);
}

TEST(ReplayFeed, AFeedDroppedPartWayStopsItsReader) {
    qx_test::ScratchDir dir;
    const auto paths = write_inputs(dir, 20000);
    for (int taken : {0, 1, 3}) {
        replay::Input input;
        EventFeed feed(input, {});
        for (const std::string& p : paths) {
            ASSERT_TRUE(feed.open(p));
        }
        ASSERT_TRUE(feed.start(EventFeed::Mode::Streaming));
        for (int i = 0; i < taken; ++i) {
            ASSERT_NE(feed.next(), nullptr);
        }
        // The destructor closes the queue and joins the reader, which is blocked handing over.
    }
}

}  // namespace
