// Cost of one JSON-lines append with retention by age and size on, as the number of
// instruments under the root grows: the store as it is (open files kept, retention from its
// index), for one busy instrument and for a round robin over all instruments (which keeps
// closing and opening files once they outnumber the open-file limit); next to the previous way
// of appending, rebuilt here for comparison, which created the directories, opened and closed
// the file and listed and stat'ed the whole tree for every line. Also one audit-log append.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/helpers/scratch_dir.h"
#include "persist/rolling_store.h"
#include "runtime/engine/audit_events.h"
#include "runtime/engine/audit_log.h"
#include "support/clock.h"
#include "support/fs.h"

namespace {

using qx::persist::FileMeta;
using qx::persist::RetentionPolicy;
using qx::persist::RollingStore;

constexpr RetentionPolicy kRetention{1ULL << 40, 86400};

qx::TradePrint trade_for(int instrument) {
    qx::TradePrint t;
    t.symbol = {"BENCH", "S" + std::to_string(instrument)};
    t.price = 101;
    t.size = 3;
    t.sequence = 1;
    return t;
}

std::vector<qx::TradePrint> instruments(int count) {
    std::vector<qx::TradePrint> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(trade_for(i));
    }
    return out;
}

// Fills `root` with one trades file per instrument.
void populate(const std::string& root, const std::vector<qx::TradePrint>& trades) {
    RollingStore store(root, std::nullopt);
    for (const qx::TradePrint& t : trades) {
        (void)store.append_trade(t);
    }
}

// The previous append: directories, open/write/close, then a full listing for retention.
bool append_by_listing(const RollingStore& layout, const qx::TradePrint& t) {
    const std::string path = layout.stream_path(t.symbol.venue, t.symbol.symbol, "trades");
    if (!qx::fs::create_dir_all(qx::fs::parent_dir(path))) {
        return false;
    }
    if (!qx::fs::append_to_file(path, qx::persist::format_trade_row(t) + "\n")) {
        return false;
    }
    std::vector<FileMeta> files;
    if (!layout.collect_stream_files(files)) {
        return false;
    }
    const std::uint64_t now = qx::unix_ts_nanos();
    bool expired_any = false;
    for (const FileMeta& f : files) {
        if (f.modified_ns <= now &&
            (now - f.modified_ns) / 1000000000ULL >= kRetention.max_age_secs) {
            (void)qx::fs::remove_file(f.path);
            expired_any = true;
        }
    }
    if (expired_any) {
        files.clear();
        (void)layout.collect_stream_files(files);
    }
    std::uint64_t total = 0;
    for (const FileMeta& f : files) {
        total += f.size;
    }
    if (total > kRetention.max_bytes) {
        std::stable_sort(files.begin(), files.end(), [](const FileMeta& a, const FileMeta& b) {
            return a.modified_ns < b.modified_ns;
        });
        for (const FileMeta& f : files) {
            if (total <= kRetention.max_bytes) {
                break;
            }
            if (qx::fs::remove_file(f.path)) {
                total -= f.size;
            }
        }
    }
    return true;
}

void BM_PreviousAppendByListing(benchmark::State& state) {
    const std::vector<qx::TradePrint> trades = instruments(static_cast<int>(state.range(0)));
    const qx_test::ScratchDir scratch("qx-bench-");
    const std::string& root = scratch.path();
    populate(root, trades);
    const RollingStore layout(root, kRetention);
    for (auto _ : state) {
        benchmark::DoNotOptimize(append_by_listing(layout, trades[0]));
    }
}
BENCHMARK(BM_PreviousAppendByListing)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RollingStoreAppendOneInstrument(benchmark::State& state) {
    const std::vector<qx::TradePrint> trades = instruments(static_cast<int>(state.range(0)));
    const qx_test::ScratchDir scratch("qx-bench-");
    const std::string& root = scratch.path();
    populate(root, trades);
    RollingStore store(root, kRetention);
    (void)store.prune_if_needed();  // the index is listed once, when the store is first used
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.append_trade(trades[0]));
    }
}
BENCHMARK(BM_RollingStoreAppendOneInstrument)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void BM_RollingStoreAppendRoundRobin(benchmark::State& state) {
    const std::vector<qx::TradePrint> trades = instruments(static_cast<int>(state.range(0)));
    const qx_test::ScratchDir scratch("qx-bench-");
    const std::string& root = scratch.path();
    populate(root, trades);
    RollingStore store(root, kRetention);
    (void)store.prune_if_needed();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.append_trade(trades[next]));
        next = next + 1 == trades.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_RollingStoreAppendRoundRobin)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RollingStoreAppendNoRetention(benchmark::State& state) {
    const qx_test::ScratchDir scratch("qx-bench-");
    const std::string& root = scratch.path();
    RollingStore store(root, std::nullopt);
    const qx::TradePrint t = trade_for(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.append_trade(t));
    }
}
BENCHMARK(BM_RollingStoreAppendNoRetention)->Unit(benchmark::kMicrosecond);

void BM_AuditLogAppend(benchmark::State& state) {
    const qx_test::ScratchDir scratch("qx-bench-");
    const std::string& dir = scratch.path();
    const qx::AuditLog log(dir + "/audit.log", {"secret", "password", "token", "api_key"}, 10485760,
                           5);
    const qx::AuditDetails details = qx::audit_signal_blocked_details({"CME", "ESZ5"}, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(log.append(qx::kAuditSignalBlocked, details));
    }
}
BENCHMARK(BM_AuditLogAppend);

}  // namespace
