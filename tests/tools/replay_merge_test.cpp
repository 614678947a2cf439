// The streaming reader's ordering: each stream's reorder window, and the merge of several
// streams by receive time, with fake streams over fixed receive times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "replay/event_merge.h"
#include "replay/event_stream.h"

namespace {

using replay::EventMerge;
using replay::EventStream;
using replay::ReadContext;
using replay::ReplayEvent;

// A stream over receive times; each event's sequence is its row number in the stream
// (1-based) and its instrument the stream's number, so the output shows where it came from.
class FakeStream final : public EventStream {
  public:
    FakeStream(ReadContext& context, std::uint32_t id, std::vector<std::uint64_t> times)
        : EventStream(context), id_(id), times_(std::move(times)) {}
    std::uint64_t size_bytes() const override { return times_.size(); }

  protected:
    bool read_event(ReplayEvent& e) override {
        if (row_ == times_.size()) {
            return false;
        }
        e = ReplayEvent{};
        e.instrument = id_;
        e.ts_recv_ns = times_[row_++];
        e.sequence = row_;
        return true;
    }
    std::string position() const override {
        return "stream" + std::to_string(id_) + ":" + std::to_string(row_);
    }

  private:
    std::uint32_t id_;
    std::vector<std::uint64_t> times_;
    std::size_t row_ = 0;
};

struct Merged {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> order;  // (stream, row)
    std::vector<std::uint64_t> times;
    std::optional<replay::ReadError> error;
};

Merged merge(const std::vector<std::vector<std::uint64_t>>& inputs) {
    replay::Input input;
    ReadContext context{input, {}, 0, 0, std::nullopt};
    replay::Streams streams;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        streams.push_back(
            std::make_unique<FakeStream>(context, static_cast<std::uint32_t>(i), inputs[i]));
    }
    Merged m;
    EventMerge merged(streams, context);
    if (merged.start()) {
        ReplayEvent e;
        while (merged.next(e)) {
            m.order.emplace_back(e.instrument, e.sequence);
            m.times.push_back(e.ts_recv_ns);
        }
    }
    m.error = context.error;
    return m;
}

using Order = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

TEST(ReplayMerge, EarliestFirstAndEqualTimesInStreamOrder) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint64_t>> inputs;
        Order want;
    };
    const Case cases[] = {
        {"interleaved", {{1, 4, 6}, {2, 3, 7}}, {{0, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}}},
        {"equal times across streams: the stream opened first",
         {{5, 5}, {5}, {1, 5}},
         {{2, 1}, {0, 1}, {0, 2}, {1, 1}, {2, 2}}},
        {"empty streams", {{}, {3}, {}}, {{1, 1}}},
        {"nothing at all", {}, {}},
        {"disorder within a stream is put back in order, equal times in file order",
         {{1, 3, 2, 2, 9, 4}, {2}},
         {{0, 1}, {0, 3}, {0, 4}, {1, 1}, {0, 2}, {0, 6}, {0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Merged m = merge(c.inputs);
        EXPECT_FALSE(m.error) << m.error->message;
        EXPECT_EQ(m.order, c.want);
    }
}

TEST(ReplayMerge, LongStreamsWithJitterComeOutAsAStableSort) {
    // Three streams several windows long, each a rising clock with rows swapped at distances
    // below the window: the merge equals a stable sort of everything by receive time.
    std::vector<std::vector<std::uint64_t>> inputs(3);
    Order want_order;
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint64_t>> all;
    std::uint64_t seed = 7;
    for (std::uint32_t s = 0; s < 3; ++s) {
        auto& t = inputs[s];
        for (std::uint64_t i = 0; i < 5 * replay::kReorderRows; ++i) {
            t.push_back(10 * i + s);
        }
        for (std::size_t i = 0; i + 300 < t.size(); i += 97) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            std::swap(t[i], t[i + 1 + (seed >> 33) % 300]);
        }
        for (std::size_t i = 0; i < t.size(); ++i) {
            all.emplace_back(t[i], s, i + 1);
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (const auto& [ts, s, row] : all) {
        want_order.emplace_back(s, row);
    }
    const Merged m = merge(inputs);
    ASSERT_FALSE(m.error) << m.error->message;
    EXPECT_TRUE(std::is_sorted(m.times.begin(), m.times.end()));
    EXPECT_EQ(m.order, want_order);
}

TEST(ReplayMerge, ARowTooLateToPutInPlaceStopsTheMergeNamingTheRow) {
    // Rising rows, then one earlier than the rows a window before it: the two streams go out in
    // order up to the row, which is refused with its place.
    std::vector<std::uint64_t> late;
    for (std::uint64_t i = 1; i <= replay::kReorderRows + 2; ++i) {
        late.push_back(100 + i);
    }
    late.push_back(50);
    const Merged m = merge({{1, 2}, late});
    ASSERT_TRUE(m.error);
    EXPECT_EQ(m.error->failure, replay::ReadFailure::OutOfOrder);
    const std::string want = "stream1:" + std::to_string(replay::kReorderRows + 3) +
                             ": receive time 50 is earlier than 103, already replayed";
    EXPECT_EQ(m.error->message.rfind(want, 0), 0u) << m.error->message;
    EXPECT_NE(m.error->message.find("--in-memory"), std::string::npos);
    EXPECT_EQ(m.times, (std::vector<std::uint64_t>{1, 2, 101, 102, 103}))
        << "what went out before is in order";
}

}  // namespace
