// Callback delivery after a host-push trade: R registrations of the trade kind on the traded
// instrument and R on other instruments (walked but not called), for R = 1, 16 and 256.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qx/qx.h"
#include "temp_engine.h"

namespace {

// Adds each delivered event's json_len to the 64-bit counter passed as `user`, so every call the
// engine makes leaves an effect that the final DoNotOptimize keeps alive.
void count_call(const qx_callback_event_t* event, void* user) {
    *static_cast<std::uint64_t*>(user) += event->json_len;
}

void BM_TradeWithCallbacks(benchmark::State& state) {
    const qx_bench::TempEngine temp;
    qx_engine_t* engine = temp.get();

    std::uint64_t bytes = 0;
    std::vector<qx_subscription_t*> subs;
    const auto registrations = static_cast<int>(state.range(0));
    // Each pass registers two trade subscriptions that share one counter: one on ESZ6, which the
    // loop trades, and one on OTHER-INSTRUMENT-i, which it never trades. For R = 16 that makes 32
    // registrations, of which 16 fire per trade.
    for (int i = 0; i < registrations; ++i) {
        const std::string other = "OTHER-INSTRUMENT-" + std::to_string(i);
        for (const char* symbol : {"ESZ6", other.c_str()}) {
            const qx_symbol_ref_t ref{"CME", symbol, 0};
            qx_subscription_t* sub = nullptr;
            qx_subscribe(engine, &ref, QX_CALLBACK_TRADE, count_call, &bytes, &sub);
            subs.push_back(sub);
        }
    }
    std::uint64_t seq = 0;
    for (auto _ : state) {
        ++seq;
        // The price cycles through 1000 to 1006, the aggressor alternates with seq's low bit, and
        // seq fills the last two fields, so no two iterations push the same trade.
        const qx_trade_t t{{"CME", "ESZ6", 0},
                           1000 + static_cast<int64_t>(seq % 7),
                           3,
                           static_cast<uint32_t>(seq & 1),
                           0,
                           seq,
                           seq};
        benchmark::DoNotOptimize(qx_ingest_trade(engine, &t, 0));
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
    // Registrations are released only after the timed loop, so unsubscribing never counts toward
    // the measured cost.
    for (qx_subscription_t* s : subs) {
        qx_unsubscribe(s);
    }
}
BENCHMARK(BM_TradeWithCallbacks)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
