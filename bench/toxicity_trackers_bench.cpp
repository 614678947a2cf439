// Per-trade cost of the flow-toxicity, volatility and regime trackers, fed as the trade path
// feeds them with the default windows (their histories full), including the two values the
// regime step reads on every trade; and the cost of each tracker's snapshot. The storage held
// by the seven trackers after 100 trades is reported as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/acd_model.h"
#include "core/cvd_enhancements.h"
#include "core/microstructure_noise.h"
#include "core/regime_detector.h"
#include "core/volatility_estimator.h"
#include "core/volatility_signature.h"
#include "core/vpin_tracker.h"

namespace {

// One synthetic trade; `buy` selects which side of the split in Trackers::on_trade gets the size.
struct Trade {
    std::int64_t price;
    std::int64_t size;
    bool buy;
    std::uint64_t ts;
};

// Seed 42 makes every run see the same stream. The price takes a random walk of -2..+2 per trade
// from 100000, so after 4096 trades it stays at least 91808 and the log return below never sees a
// non-positive price. `ts` grows by 1 to 5000000 per trade and so is strictly increasing.
std::vector<Trade> trade_stream(std::size_t count) {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<std::int64_t> step(-2, 2);
    std::uniform_int_distribution<std::int64_t> size(1, 200);
    std::uniform_int_distribution<std::uint64_t> gap(1, 5'000'000);
    std::vector<Trade> out;
    std::int64_t price = 100'000;
    std::uint64_t ts = 1'700'000'000'000'000'000;
    for (std::size_t i = 0; i < count; ++i) {
        price += step(rng);
        ts += gap(rng);
        out.push_back(Trade{price, size(rng), (rng() & 1) != 0, ts});
    }
    return out;
}

// prev_price 0 and prev_ts 0 mark that no trade has been seen yet.
struct Trackers {
    qx::VpinTracker vpin{5000, 50};
    qx::CvdEnhancements cvd{50};
    qx::VolatilityEstimator volatility{100};
    qx::MicrostructureNoise noise{100};
    qx::ACDModel acd{100};
    qx::VolatilitySignature signature{200};
    qx::RegimeDetector regime{100};
    std::int64_t prev_price = 0;
    std::uint64_t prev_ts = 0;

    void on_trade(const Trade& t) {
        const std::int64_t buy = t.buy ? t.size : 0;
        const std::int64_t sell = t.buy ? 0 : t.size;
        // On the first trade the previous price is the trade's own, so its bar is flat and its log
        // return is log(1) = 0.
        const std::int64_t prev = prev_price == 0 ? t.price : prev_price;
        vpin.on_trade(buy, sell);
        cvd.on_bar(buy - sell, t.size, t.price);
        volatility.on_bar(static_cast<double>(prev), static_cast<double>(std::max(prev, t.price)),
                          static_cast<double>(std::min(prev, t.price)),
                          static_cast<double>(t.price));
        noise.on_trade(t.price, t.size);
        // On the first trade prev_ts is still 0.
        acd.on_trade(t.ts, prev_ts);
        prev_ts = t.ts;
        signature.on_return(std::log(static_cast<double>(t.price) /
                                     static_cast<double>(std::max<std::int64_t>(prev, 1))));
        // Runs last, so it reads classic_rv and latest_vpin already updated by this trade.
        regime.on_metrics(1.5, volatility.classic_rv(), vpin.latest_vpin());
        prev_price = t.price;
    }

    std::size_t storage_bytes() const {
        return vpin.storage_bytes() + cvd.storage_bytes() + volatility.storage_bytes() +
               noise.storage_bytes() + acd.storage_bytes() + signature.storage_bytes() +
               regime.storage_bytes();
    }
};

void BM_TradePath(benchmark::State& state) {
    const std::vector<Trade> trades = trade_stream(4096);
    Trackers trackers;
    // 400 trades are more than the largest window here (the signature's 200), so every history is
    // full before timing starts.
    for (std::size_t i = 0; i < 400; ++i) {  // fill every history
        trackers.on_trade(trades[i]);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        trackers.on_trade(trades[i]);
        // The mask wraps the index because the stream holds exactly 4096 trades, a power of two:
        // after trade 4095 the loop goes back to 0 without a division.
        i = (i + 1) & 4095;
    }
    // A separate tracker set built outside the timed loop gives a storage figure that does not
    // depend on how many iterations the benchmark ran.
    Trackers fresh;
    for (std::size_t k = 0; k < 100; ++k) {
        fresh.on_trade(trades[k]);
    }
    state.counters["bytes_after_100"] = static_cast<double>(fresh.storage_bytes());
}
BENCHMARK(BM_TradePath);

// Times only the read of classic_rv. The estimator, whose window is 100, is first fed 200 bars, so
// its window is full. Each bar opens at 100000, has its low at 99990 and its high 3 above the
// trade price.
void BM_ClassicRv(benchmark::State& state) {
    const std::vector<Trade> trades = trade_stream(200);
    qx::VolatilityEstimator volatility(100);
    for (const Trade& t : trades) {
        volatility.on_bar(100'000.0, static_cast<double>(t.price) + 3, 99'990.0,
                          static_cast<double>(t.price));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(volatility.classic_rv());
    }
}
BENCHMARK(BM_ClassicRv);

// Shared body of the snapshot benchmarks: after 1000 trades the trackers are fully warm. Each
// timed iteration takes one snapshot through `read`, and DoNotOptimize keeps the compiler from
// dropping it.
template <typename Read>
void snapshot_bench(benchmark::State& state, Read read) {
    const std::vector<Trade> trades = trade_stream(1000);
    Trackers trackers;
    for (const Trade& t : trades) {
        trackers.on_trade(t);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(trackers));
    }
}

void BM_SnapshotVpin(benchmark::State& s) {
    snapshot_bench(s, [](const Trackers& t) { return t.vpin.snapshot(); });
}
void BM_SnapshotVolatility(benchmark::State& s) {
    snapshot_bench(s, [](const Trackers& t) { return t.volatility.snapshot(); });
}
void BM_SnapshotSignature(benchmark::State& s) {
    snapshot_bench(s, [](const Trackers& t) { return t.signature.snapshot(); });
}
void BM_SnapshotNoise(benchmark::State& s) {
    snapshot_bench(s, [](const Trackers& t) { return t.noise.snapshot(); });
}
void BM_SnapshotAcd(benchmark::State& s) {
    snapshot_bench(s, [](const Trackers& t) { return t.acd.snapshot(); });
}
void BM_SnapshotCvd(benchmark::State& s) {
    snapshot_bench(s, [](const Trackers& t) { return t.cvd.snapshot(); });
}
void BM_SnapshotRegime(benchmark::State& s) {
    snapshot_bench(s, [](const Trackers& t) { return t.regime.snapshot(); });
}
BENCHMARK(BM_SnapshotVpin);
BENCHMARK(BM_SnapshotVolatility);
BENCHMARK(BM_SnapshotSignature);
BENCHMARK(BM_SnapshotNoise);
BENCHMARK(BM_SnapshotAcd);
BENCHMARK(BM_SnapshotCvd);
BENCHMARK(BM_SnapshotRegime);

}  // namespace
