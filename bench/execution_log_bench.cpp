// Order-manager log: the cost of appending one record through WalLogWriter without syncs (the
// encode, the payload check and the write), split by record kind, and the cost of scanning and
// inspecting what was written.
//
// All data goes to a scratch directory under /tmp and is deleted after each run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/helpers/scratch_dir.h"
#include "execution_log/segmented_wal_report.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_payload.h"

namespace qx::exec {
namespace {

struct Scratch : qx_test::ScratchDir {
    Scratch() : qx_test::ScratchDir("qx-oms-log-bench-") {}
};

OrderRequest submit() {
    OrderRequest q;
    q.client_order_id = ClientOrderId::literal("ord-000001");
    q.account = AccountId::literal("acct");
    q.route = RouteId::literal("r1");
    q.symbol = {VenueCode::literal("CME"), SymbolCode::literal("ESZ6")};
    q.side = OrderSide::Buy;
    q.order_type = OrderType::Limit;
    q.time_in_force = TimeInForce::Day;
    q.quantity = 10;
    q.limit_price = 100;
    q.ts_ns = 1000;
    return q;
}

// Appends records of one kind with the policy that makes no syncs, so the figure is the
// writer's own work plus the write system call into the page cache.
void append_records(benchmark::State& state, std::uint16_t kind,
                    std::vector<std::uint8_t> payload) {
    Scratch dir;
    WalLogWriterOptions options;
    options.sync = SyncMode::Never;
    auto writer = WalLogWriter::open(dir.path() + "/log", options);
    if (!writer) {
        state.SkipWithError(log_message(writer.error()).c_str());
        return;
    }
    for (auto _ : state) {
        auto seq = writer->append(kind, payload);
        benchmark::DoNotOptimize(seq);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kWalHeaderLen + payload.size()));
    (void)writer->close();
}

void BM_AppendOtherRecord(benchmark::State& state) {
    append_records(state, 7,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(state.range(0)), 0x5a));
}
BENCHMARK(BM_AppendOtherRecord)->Arg(64)->Arg(486);

void BM_AppendSubmitRecord(benchmark::State& state) {
    std::vector<std::uint8_t> payload;
    encode_submit_payload(submit(), payload);
    append_records(state, 1, std::move(payload));
}
BENCHMARK(BM_AppendSubmitRecord);

// Inspecting a root of 100 000 submit records in 4 MiB segments.
void BM_InspectRoot(benchmark::State& state) {
    Scratch dir;
    const std::string root = dir.path() + "/log";
    {
        WalLogWriterOptions options;
        options.sync = SyncMode::Never;
        options.segment_target_bytes = 4u << 20;
        auto writer = WalLogWriter::open(root, options);
        if (!writer) {
            state.SkipWithError(log_message(writer.error()).c_str());
            return;
        }
        std::vector<std::uint8_t> payload;
        encode_submit_payload(submit(), payload);
        for (int i = 0; i < 100000; ++i) {
            (void)writer->append(1, payload);
        }
        (void)writer->close();
    }
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto report = inspect_segmented_wal_root(root);
        bytes = report ? report->bytes : 0;
        benchmark::DoNotOptimize(report);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_InspectRoot)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx::exec
