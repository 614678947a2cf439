// Cost of the pattern detector's three calls in a steady state: a trade, a book update (upserts
// and removals over a few dozen prices per side, 1000 updates per second of system time, so the
// 10-second upsert memory holds about 10000 entries), and a snapshot against a 10-level book.
// The detector's memory is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/pattern_detector.h"

namespace {

constexpr std::uint64_t kT0 = 1700000000000000000ULL;
constexpr std::uint64_t kUpdateStepNs = 1000000;  // 1 ms
// Bid prices sit at kMid-1 and below and ask prices at kMid and above, so the two sides never
// share a price: a bid at depth 5 is 99994 and an ask at depth 5 is 100005.
constexpr std::int64_t kMid = 100000;

// One book change at one price; a size of 0 removes the level.
struct Update {
    qx::Side side;
    std::int64_t price;
    std::int64_t size;
};

// Deterministic for a given seed, so each benchmark replays the same stream on every run. Depths
// run 0 to 29, and large sizes run from 60000 to 60008.
std::vector<Update> update_stream(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Update> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool bid = rng() % 2 == 0;
        const auto depth = static_cast<std::int64_t>(rng() % 30);
        const std::int64_t price = bid ? kMid - 1 - depth : kMid + depth;
        // One update in ten removes the level; sizes occasionally large.
        const std::int64_t size = rng() % 10 == 0   ? 0
                                  : rng() % 50 == 0 ? 60000 + static_cast<std::int64_t>(rng() % 9)
                                                    : 1 + static_cast<std::int64_t>(rng() % 500);
        out.push_back({bid ? qx::Side::Bid : qx::Side::Ask, price, size});
    }
    return out;
}

// Runs 20000 rounds, each one book update and one trade, with 1 ms of system time per round. That
// covers 20 seconds, twice the 10-second upsert memory, so the timed loop starts with that memory
// already full. `now` is passed by reference so the caller's clock continues from where warm-up
// stopped and timestamps keep rising.
void warm_up(qx::PatternDetector& d, const std::vector<Update>& updates, std::uint64_t& now) {
    std::mt19937_64 rng(2);
    std::int64_t delta = 0;
    for (std::size_t i = 0; i < 20000; ++i) {
        const Update& u = updates[i % updates.size()];
        d.on_book_update(u.side, u.price, u.size, now);
        now += kUpdateStepNs;
        const auto size = 1 + static_cast<std::int64_t>(rng() % 20);
        // delta is a running signed sum of trade sizes, a random walk. Trade prices fall between
        // kMid-20 and kMid+19.
        delta += rng() % 2 ? size : -size;
        d.on_trade(kMid - 20 + static_cast<std::int64_t>(rng() % 40), size, qx::Side::Ask, now,
                   delta, size, 0);
    }
}

void BM_PatternOnTrade(benchmark::State& state) {
    qx::PatternDetector d;
    const std::vector<Update> updates = update_stream(4096, 1);
    std::uint64_t now = kT0;
    warm_up(d, updates, now);
    // Prices are drawn before the timed loop so the generator's cost stays out of the measurement.
    std::mt19937_64 rng(3);
    std::vector<std::int64_t> prices(4096);
    for (auto& p : prices) {
        p = kMid - 20 + static_cast<std::int64_t>(rng() % 40);
    }
    std::size_t i = 0;
    std::int64_t delta = 0;
    for (auto _ : state) {
        // Masking with 4095 wraps the index over the 4096 prices. This works only because the
        // count is a power of two.
        const std::int64_t price = prices[i++ & 4095];
        // Odd prices add 7 to delta and even prices subtract 7.
        delta += (price & 1) ? 7 : -7;
        d.on_trade(price, 7, qx::Side::Ask, now, delta, 7, 0);
        now += 1000;
    }
    state.counters["detector_bytes"] = static_cast<double>(d.storage_bytes());
}
BENCHMARK(BM_PatternOnTrade);

void BM_PatternOnBookUpdate(benchmark::State& state) {
    qx::PatternDetector d;
    // The stream holds 65536 updates, matching the mask used in the loop below.
    const std::vector<Update> updates = update_stream(1 << 16, 4);
    std::uint64_t now = kT0;
    warm_up(d, updates, now);
    std::size_t i = 0;
    for (auto _ : state) {
        const Update& u = updates[i++ & ((1 << 16) - 1)];
        d.on_book_update(u.side, u.price, u.size, now);
        now += kUpdateStepNs;
    }
    state.counters["recent_upserts"] = static_cast<double>(d.recent_upserts());
    state.counters["detector_bytes"] = static_cast<double>(d.storage_bytes());
}
BENCHMARK(BM_PatternOnBookUpdate);

void BM_PatternSnapshot(benchmark::State& state) {
    qx::PatternDetector d;
    const std::vector<Update> updates = update_stream(4096, 5);
    std::uint64_t now = kT0;
    warm_up(d, updates, now);
    std::vector<qx::BookLevel> bids, asks;
    // Both sides get ten levels. Bid sizes grow from 100 to 433 going away from the touch, and ask
    // sizes shrink from 400 to 139.
    for (std::uint16_t l = 0; l < 10; ++l) {
        bids.push_back({l, kMid - 1 - l, 100 + 37 * l});
        asks.push_back({l, kMid + l, 400 - 29 * l});
    }
    for (auto _ : state) {
        // `now` does not advance in this loop, so every call asks about the same instant.
        qx::PatternSnapshot s = d.snapshot(qx::BookSides{bids, asks}, now);
        benchmark::DoNotOptimize(s);
    }
    state.counters["large_orders"] =
        static_cast<double>(d.large_orders(qx::Side::Bid) + d.large_orders(qx::Side::Ask));
}
BENCHMARK(BM_PatternSnapshot);

}  // namespace
