// The order manager's log on disk: reading it back and journaling to it.
//
// Reading: a log of QX_BENCH_LOG_ORDERS orders (default 1,000,000; each a Submit record and its
// New and Trade events, about 1.45 KB, so about 1.4 GB) is written once to a directory under
// QX_BENCH_DIR (default /tmp) by an engine with a durable journal. Then, side by side over the
// same files: a plain read of every segment into one reused buffer (the floor any reader of
// whole segments pays),
// inspect_segmented_wal_root (every record decoded, checksummed and its payload checked), and
// the whole recovery. Each reports bytes per second over the log's size; the files are in the
// page cache after the first pass, so all three read from memory.
//
// Journaling: the time of one submit (its Submit, New and Trade records) with the in-memory
// journal, and with the durable journal syncing never and after every record.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/helpers/scratch_dir.h"
#include "bench_orders.h"
#include "execution/execution_engine.h"
#include "execution/in_memory_journal.h"
#include "execution_log/durable_journal.h"
#include "execution_log/recovery.h"
#include "execution_log/segmented_wal_report.h"
#include "execution_log/wal_segments.h"
#include "support/fs.h"

namespace {

using namespace qx::exec;
namespace fs = qx::fs;

std::string bench_dir() {
    const char* dir = std::getenv("QX_BENCH_DIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

std::uint64_t log_orders() {
    const char* n = std::getenv("QX_BENCH_LOG_ORDERS");
    return n != nullptr ? std::strtoull(n, nullptr, 10) : 1'000'000;
}

OrderRequest order(std::uint64_t n) {
    return qx_bench::bench_order(qx_bench::numbered_id("bench-order-", n), n, 10, 1'000 + n);
}

// A scratch directory under the benchmark directory, removed at exit.
struct ScratchRoot : qx_test::ScratchDir {
    ScratchRoot() : qx_test::ScratchDir("qx-log-bench-", bench_dir()) {}
};

// The log every reading benchmark shares, written on first use.
struct SharedLog {
    ScratchRoot scratch;
    std::string root;
    std::uint64_t bytes = 0;
    bool ok = false;

    SharedLog() {
        root = scratch / "log";
        WalLogWriterOptions options;
        options.sync = qx::SyncMode::Never;
        auto journal = DurableJournal::open(root, options);
        if (!journal) {
            return;
        }
        ExecutionEngine engine = ExecutionEngine::simulated_engine_with_journal(
            {qx_bench::bench_route()}, *std::move(journal));
        if (!engine.start()) {
            return;
        }
        ExecutionEventBuffer out(4);
        for (std::uint64_t n = 0, total = log_orders(); n < total; ++n) {
            out.clear();
            if (!engine.submit(order(n), out)) {
                return;
            }
        }
        auto ids = list_segment_ids(root);
        for (WalSegmentId id : *ids) {
            bytes += fs::metadata(segment_path(root, id))->size;
        }
        ok = true;
    }
};

SharedLog& shared_log() {
    static SharedLog log;
    return log;
}

void BM_LogPlainRead(benchmark::State& state) {
    SharedLog& log = shared_log();
    if (!log.ok) {
        state.SkipWithError("could not write the log");
        return;
    }
    const auto ids = *list_segment_ids(log.root);
    fs::WholeFileReader reader;  // the way the log's readers read a segment
    for (auto _ : state) {
        std::uint64_t read = 0;
        for (WalSegmentId id : ids) {
            auto bytes = reader.read(segment_path(log.root, id));
            read += bytes->size();
            benchmark::DoNotOptimize(bytes->data());
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.bytes));
}

void BM_LogInspect(benchmark::State& state) {
    SharedLog& log = shared_log();
    if (!log.ok) {
        state.SkipWithError("could not write the log");
        return;
    }
    for (auto _ : state) {
        auto report = inspect_segmented_wal_root(log.root);
        if (!report || !report->clean) {
            state.SkipWithError("the log did not inspect clean");
            return;
        }
        benchmark::DoNotOptimize(report->records);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.bytes));
}

void BM_LogRecovery(benchmark::State& state) {
    SharedLog& log = shared_log();
    if (!log.ok) {
        state.SkipWithError("could not write the log");
        return;
    }
    for (auto _ : state) {
        auto result = recover_execution_state(log.root, std::nullopt, false);
        if (!result) {
            state.SkipWithError("recovery failed");
            return;
        }
        benchmark::DoNotOptimize(result->state.orders.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.bytes));
}

// One submit per iteration. Arg: 0 in-memory journal, 1 durable never syncing, 2 durable
// syncing every record.
void BM_JournaledSubmit(benchmark::State& state) {
    ScratchRoot scratch;
    std::unique_ptr<ExecutionJournal> journal;
    if (state.range(0) == 0) {
        journal = std::make_unique<InMemoryJournal>();
    } else {
        WalLogWriterOptions options;
        options.sync = state.range(0) == 1 ? qx::SyncMode::Never : qx::SyncMode::EveryRecord;
        auto durable = DurableJournal::open(scratch / "log", options);
        if (!durable) {
            state.SkipWithError("could not open the journal");
            return;
        }
        journal = *std::move(durable);
    }
    ExecutionEngine engine = ExecutionEngine::simulated_engine_with_journal(
        {qx_bench::bench_route()}, std::move(journal));
    (void)engine.start();
    ExecutionEventBuffer out(4);
    std::uint64_t n = 0;
    for (auto _ : state) {
        out.clear();
        if (!engine.submit(order(n++), out)) {
            state.SkipWithError("submit failed");
            return;
        }
    }
}

BENCHMARK(BM_LogPlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LogInspect)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LogRecovery)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_JournaledSubmit)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
