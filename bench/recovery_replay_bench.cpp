// Recovery's replay over many orders: each order is submitted, acknowledged, then every other
// one is replaced (moving it to the end of the list) and the rest are canceled. The cost per
// record must stay flat as the number of orders grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "execution_log/recovery.h"

namespace {

using namespace qx::exec;

ClientOrderId id_of(const char* prefix, std::int64_t i) {
    return *ClientOrderId::from_text(prefix + std::to_string(i));
}

std::vector<DecodedRecoveryRecord> history(std::int64_t orders) {
    std::vector<DecodedRecoveryRecord> records;
    records.reserve(static_cast<std::size_t>(orders) * 3);
    for (std::int64_t i = 0; i < orders; ++i) {
        OrderRequest r;
        r.client_order_id = id_of("o-", i);
        r.side = OrderSide::Buy;
        r.quantity = 10;
        records.emplace_back(WalCommand(r));
        ExecutionEvent e;
        e.kind = ExecutionType::New;
        e.status = OrderStatus::New;
        e.client_order_id = r.client_order_id;
        e.leaves_qty = 10;
        records.emplace_back(e);
    }
    for (std::int64_t i = 0; i < orders; ++i) {
        ExecutionEvent e;
        e.orig_client_order_id = id_of("o-", i);
        if (i % 2 == 0) {
            e.kind = ExecutionType::Replaced;
            e.status = OrderStatus::Replaced;
            e.client_order_id = id_of("r-", i);
            e.leaves_qty = 20;
        } else {
            e.kind = ExecutionType::Canceled;
            e.status = OrderStatus::Canceled;
            e.client_order_id = id_of("c-", i);
        }
        records.emplace_back(e);
    }
    return records;
}

void BM_RecoveryReplay(benchmark::State& state) {
    const std::vector<DecodedRecoveryRecord> records = history(state.range(0));
    for (auto _ : state) {
        auto result = finish_decoded_recovery(std::nullopt, 1, RecoveryFlags{}, std::nullopt,
                                              records, ReplayStatistics{});
        if (!result) {
            state.SkipWithError("replay failed");
            break;
        }
        benchmark::DoNotOptimize(result->state.orders.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_RecoveryReplay)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
