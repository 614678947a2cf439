// Cost of the liquidity, spread and price-impact trackers as the trade path drives them, with
// the default windows: per trade, every update plus the two spread readings taken on every
// trade; and each query's reading over a full window. The per-trade benchmark also reports the
// bytes all six trackers hold after 100 trades (counter "bytes_after_100").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/almgren_chriss.h"
#include "core/hasbrouck_var.h"
#include "core/kyle_lambda_tracker.h"
#include "core/resiliency_tracker.h"
#include "core/spread_bps.h"
#include "core/spread_decomposition.h"
#include "core/spread_tracker.h"

namespace {

// One synthetic trade: the quotes around it, the traded price, a signed size, and the move from
// the previous trade's price both as a difference and as a log return.
struct Trade {
    std::int64_t bid, ask, price, signed_size, price_change;
    double log_return;
};

// Builds a repeatable (seed 7) random walk. The bid steps by -2 to 2, the ask sits 1 to 3 ticks
// above it, and the price lands on the bid or the ask. For example, bid 5000 stepping to 5001 with
// ask 5003 and the price on the ask gives price_change 3 against the starting 5000.
std::vector<Trade> trade_stream(std::size_t count) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::int64_t> step(-2, 2);
    std::uniform_int_distribution<std::int64_t> size(-50, 50);
    std::int64_t bid = 5000;  // one tick is 4 bps, so the spreads are not truncated to 0
    std::int64_t last = bid;
    std::vector<Trade> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        bid += step(rng);
        // rng() % 3 adds 0 to 2, so the spread is 1 to 3 ticks and the quotes are never locked or
        // crossed.
        const std::int64_t ask = bid + 1 + (rng() % 3);
        const std::int64_t price = rng() % 2 ? ask : bid;
        out.push_back({bid, ask, price, size(rng), price - last,
                       std::log(static_cast<double>(price) / static_cast<double>(last))});
        last = price;
    }
    return out;
}

struct Trackers {
    qx::SpreadTracker spread{1024};
    qx::ResiliencyTracker resiliency{1024};
    qx::KyleLambdaTracker kyle{100};
    qx::HasbrouckVAR hasbrouck{100};
    qx::AlmgrenChriss almgren{100};
    qx::SpreadDecomposition decomposition{100};

    // The trackers are fed in a set order. spread.on_trade runs before the two spread readings so
    // that they include this trade. Resiliency gets a fixed book before the trade (5000/5200) and
    // after it (4900/5100), stamped 1000 later.
    void on_trade(const Trade& t, std::uint64_t ts) {
        spread.on_trade(t.price, (t.bid + t.ask) / 2, ts);
        kyle.on_trade(t.signed_size, t.price_change);
        hasbrouck.on_trade(t.log_return, static_cast<double>(t.signed_size));
        almgren.on_trade(static_cast<double>(t.price_change), static_cast<double>(t.signed_size));
        resiliency.on_trade_pre(5000, 5200);
        const std::int64_t eff = spread.last_effective_spread_bps();
        const std::int64_t real = spread.realised_spread_bps(10);
        // The decomposition is fed only when at least one of the two readings is positive, so
        // trades where both are zero or negative leave it untouched.
        if (eff > 0 || real > 0) {
            decomposition.on_spread(static_cast<double>(eff), static_cast<double>(real),
                                    qx::quoted_spread_bps(t.bid, t.ask));
        }
        resiliency.on_book_after_trade(4900, 5100, ts + 1000);
    }

    // Adds the struct's own size to the storage_bytes reported by spread, kyle, hasbrouck, almgren
    // and decomposition.
    std::size_t bytes() const {
        return sizeof(*this) + spread.storage_bytes() + kyle.storage_bytes() +
               hasbrouck.storage_bytes() + almgren.storage_bytes() + decomposition.storage_bytes();
    }
};

void BM_PerTrade(benchmark::State& state) {
    // 16384 trades, a power of two, so the timed loop can wrap its index with a mask instead of a
    // modulo.
    const std::vector<Trade> trades = trade_stream(1 << 14);
    {
        // A separate set of trackers, so the byte count is taken after exactly 100 trades and the
        // timed set is left alone.
        Trackers fresh;
        for (std::size_t i = 0; i < 100; ++i) {
            fresh.on_trade(trades[i], i);
        }
        state.counters["bytes_after_100"] = static_cast<double>(fresh.bytes());
    }
    Trackers t;
    // 2048 is twice the largest window (1024), so every tracker has evicted old entries before
    // timing starts.
    for (std::size_t i = 0; i < 2048; ++i) {  // past every window: steady state
        t.on_trade(trades[i], i);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps after 16384 trades, but the timestamp keeps growing.
        t.on_trade(trades[i & (trades.size() - 1)], i);
        ++i;
    }
    benchmark::DoNotOptimize(t.spread.last_effective_spread_bps());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerTrade);

template <typename Read>
void run_reading(benchmark::State& state, Read read) {
    // 2048 trades fill every window, so each reading covers a full window.
    const std::vector<Trade> trades = trade_stream(2048);
    Trackers t;
    for (std::size_t i = 0; i < trades.size(); ++i) {
        t.on_trade(trades[i], i);
    }
    for (auto _ : state) {
        // Makes the compiler treat t as possibly changed, so it cannot hoist the reading out of
        // the loop.
        benchmark::DoNotOptimize(t);  // keeps the reading inside the loop
        auto value = read(t);
        benchmark::DoNotOptimize(value);
    }
}

void BM_KyleSnapshot(benchmark::State& state) {
    run_reading(state, [](const Trackers& t) { return t.kyle.snapshot(); });
}
void BM_HasbrouckSnapshot(benchmark::State& state) {
    run_reading(state, [](const Trackers& t) { return t.hasbrouck.snapshot(); });
}
void BM_AlmgrenChrissSnapshot(benchmark::State& state) {
    run_reading(state, [](const Trackers& t) { return t.almgren.snapshot(); });
}
void BM_SpreadDecompositionSnapshot(benchmark::State& state) {
    run_reading(state, [](const Trackers& t) { return t.decomposition.snapshot(); });
}
void BM_HalfSpreadCost1024(benchmark::State& state) {
    run_reading(state,
                [](const Trackers& t) { return t.spread.average_half_spread_cost_bps(1024); });
}
void BM_ResiliencySnapshot(benchmark::State& state) {
    run_reading(state, [](const Trackers& t) { return t.resiliency.snapshot(); });
}
BENCHMARK(BM_KyleSnapshot);
BENCHMARK(BM_HasbrouckSnapshot);
BENCHMARK(BM_AlmgrenChrissSnapshot);
BENCHMARK(BM_SpreadDecompositionSnapshot);
BENCHMARK(BM_HalfSpreadCost1024);
BENCHMARK(BM_ResiliencySnapshot);

}  // namespace
