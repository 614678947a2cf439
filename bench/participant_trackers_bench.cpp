// Per-event costs of the book-event log, the agent-type detector and the institutional-flow
// tracker as the trade path uses them.
//
// The book-event log runs at its default capacity (65536 records) with a one-second rate window,
// already full so every update drops a record. Book updates arrive every `gap` nanoseconds with
// jitter of up to half a gap either way (so timestamps do not always increase), and every
// `updates_per_trade` updates a trade reads the bid rates. BM_BidRatesWalk reads the same rates
// by walking the window (the analytics query), to show what the trade path avoids.
//
// Arguments of the book-event benchmarks: updates per trade, then the gap in microseconds
// (100 us puts 10000 records in the one-second window).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/agent_type_detector.h"
#include "core/book_event_tracker.h"
#include "core/institutional_flow_tracker.h"

namespace {

constexpr std::size_t kCapacity = 65536;
constexpr std::uint64_t kWindowNs = 1'000'000'000;

// Sides, actions, sizes and jitters repeat with this period; timestamps keep advancing.
constexpr std::size_t kPattern = 4096;

struct Pattern {
    qx::Side side;
    qx::BookAction action;
    std::int64_t size;
    std::uint64_t jitter;  // 0 .. gap, centred on the regular stamp
};

// A full log and the updates that continue it.
class Setup {
  public:
    explicit Setup(std::uint64_t gap_ns) : gap_(gap_ns) {
        std::mt19937_64 rng(7);
        for (std::size_t i = 0; i < kPattern; ++i) {
            pattern_.push_back({rng() % 2 == 0 ? qx::Side::Bid : qx::Side::Ask,
                                rng() % 3 == 0 ? qx::BookAction::Delete : qx::BookAction::Upsert,
                                static_cast<std::int64_t>(1 + rng() % 50), rng() % (gap_ns + 1)});
        }
        while (n_ < kCapacity + 1000) {
            feed();
        }
    }

    void feed() {
        const Pattern& p = pattern_[n_ % kPattern];
        const std::uint64_t ts = kStart + n_ * gap_ + p.jitter - gap_ / 2;
        tracker.on_book_update(p.side, p.action, p.size, ts);
        ++n_;
    }

    qx::BookEventTracker tracker{kCapacity};

  private:
    static constexpr std::uint64_t kStart = 1'700'000'000'000'000'000ULL;
    std::uint64_t gap_;
    std::uint64_t n_ = 0;
    std::vector<Pattern> pattern_;
};

void BM_BookUpdatesAndBidRates(benchmark::State& state) {
    const auto per_trade = static_cast<std::size_t>(state.range(0));
    Setup s(static_cast<std::uint64_t>(state.range(1)) * 1000);
    for (auto _ : state) {
        for (std::size_t i = 0; i < per_trade; ++i) {
            s.feed();
        }
        benchmark::DoNotOptimize(s.tracker.bid_rates(kWindowNs));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(s.tracker.storage_bytes());
}
BENCHMARK(BM_BookUpdatesAndBidRates)
    ->Args({1, 100})
    ->Args({10, 100})
    ->Args({10, 10})
    ->Args({1, 1000});

void BM_BidRatesWalk(benchmark::State& state) {
    const auto per_trade = static_cast<std::size_t>(state.range(0));
    Setup s(static_cast<std::uint64_t>(state.range(1)) * 1000);
    for (auto _ : state) {
        for (std::size_t i = 0; i < per_trade; ++i) {
            s.feed();
        }
        benchmark::DoNotOptimize(s.tracker.analytics(kWindowNs));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BidRatesWalk)->Args({1, 100})->Args({10, 100});

void BM_AgentTypeOnEvent(benchmark::State& state) {
    qx::AgentTypeDetector d(100);
    std::int64_t size = 1;
    for (auto _ : state) {
        d.on_event(size, 12.0, 30.0);
        size = size % 500 + 7;
    }
    benchmark::DoNotOptimize(d.snapshot());
}
BENCHMARK(BM_AgentTypeOnEvent);

void BM_AgentTypeSnapshot(benchmark::State& state) {
    qx::AgentTypeDetector d(100);
    for (int i = 0; i < 200; ++i) {
        d.on_event(i * 13 % 700, i % 7, i % 11);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.snapshot());
    }
}
BENCHMARK(BM_AgentTypeSnapshot);

void BM_InstitutionalOnTrade(benchmark::State& state) {
    qx::InstitutionalFlowTracker t(100);
    std::int64_t size = 5001;
    bool buy = true;
    for (auto _ : state) {
        t.on_trade(size, buy);
        size = size % 20000 + 5001;
        buy = !buy;
    }
    benchmark::DoNotOptimize(t.snapshot());
}
BENCHMARK(BM_InstitutionalOnTrade);

}  // namespace
