// qx-replay's JSON-lines row reader, rows per second: store book rows and trade rows read with
// the fixed-form fast path (falling back to the general reader for anything else) and with the
// general JSON reader alone, side by side.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "replay/jsonl_row.h"
#include "store_rows.h"

namespace {

using Reader = std::string (*)(std::string_view, replay::RowShape, replay::JsonlRow&);

void read_rows(benchmark::State& state, bool trades, Reader reader) {
    const std::vector<std::string> rows = qx_bench::store_rows(4096, trades);
    const replay::RowShape shape =
        trades ? replay::RowShape::StoreTrade : replay::RowShape::StoreBook;
    std::size_t i = 0;
    std::uint64_t bad = 0;
    for (auto _ : state) {
        replay::JsonlRow row;
        bad += !reader(rows[i], shape, row).empty();
        benchmark::DoNotOptimize(row.event);
        i = (i + 1) % rows.size();
    }
    if (bad != 0) {
        state.SkipWithError("a store row was refused");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_BookRows_Fast(benchmark::State& s) {
    read_rows(s, false, replay::parse_jsonl_row);
}
void BM_BookRows_GeneralOnly(benchmark::State& s) {
    read_rows(s, false, replay::parse_jsonl_row_strict);
}
void BM_TradeRows_Fast(benchmark::State& s) {
    read_rows(s, true, replay::parse_jsonl_row);
}
void BM_TradeRows_GeneralOnly(benchmark::State& s) {
    read_rows(s, true, replay::parse_jsonl_row_strict);
}

BENCHMARK(BM_BookRows_Fast);
BENCHMARK(BM_BookRows_GeneralOnly);
BENCHMARK(BM_TradeRows_Fast);
BENCHMARK(BM_TradeRows_GeneralOnly);

}  // namespace
