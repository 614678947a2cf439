// The whole recovery over real files: a log of N orders (each submitted, acknowledged, then
// replaced or canceled), written once with the log writer into a private directory, then
// inspected, read segment by segment, decoded and replayed on every iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/helpers/scratch_dir.h"
#include "execution_log/recovery.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_payload.h"

namespace {

using namespace qx::exec;

// The result of from_text is dereferenced unchecked, so the prefix and number must form an
// accepted id, such as "o-12".
ClientOrderId id_of(const char* prefix, std::int64_t i) {
    return *ClientOrderId::from_text(prefix + std::to_string(i));
}

// A log root per order count, written on first use and removed at exit.
class LogFixtures {
  public:
    // The root, or empty when it could not be written.
    std::string root(std::int64_t orders) {
        // Logs are cached per order count, so repetitions and repeated arguments reuse one written
        // log instead of writing it again.
        auto it = dirs_.find(orders);
        if (it != dirs_.end()) {
            return *it->second / "wal";
        }
        // The scratch directory is stored in the map before the write is attempted, whether or not
        // the write succeeds.
        auto made = std::make_unique<qx_test::ScratchDir>("qx-bench-recovery-");
        const std::string wal = *made / "wal";
        dirs_[orders] = std::move(made);
        return write(wal, orders) ? wal : std::string();
    }

  private:
    // Writes three records per order without syncing: a submit (kind 1), its acknowledgement (kind
    // 4), and later a replace or cancel (kind 4). For example, 100000 orders give 300000 records.
    // Any failed append or a failed close returns false.
    static bool write(const std::string& wal, std::int64_t orders) {
        WalLogWriterOptions options;
        options.sync = qx::SyncMode::Never;
        auto writer = WalLogWriter::open(wal, options);
        if (!writer) {
            return false;
        }
        std::vector<std::uint8_t> payload;
        // The shared buffer is cleared after each record so the next encoding starts from empty.
        const auto append = [&](std::uint16_t kind) {
            const bool ok = writer->append(kind, payload).has_value();
            payload.clear();
            return ok;
        };
        for (std::int64_t i = 0; i < orders; ++i) {
            OrderRequest r;
            r.client_order_id = id_of("o-", i);
            r.side = OrderSide::Buy;
            r.order_type = OrderType::Market;
            r.time_in_force = TimeInForce::Day;
            r.quantity = 10;
            encode_submit_payload(r, payload);
            ExecutionEvent e;
            e.kind = ExecutionType::New;
            e.status = OrderStatus::New;
            e.client_order_id = r.client_order_id;
            e.leaves_qty = 10;
            if (!append(1)) {
                return false;
            }
            encode_event_payload(e, payload);
            if (!append(4)) {
                return false;
            }
        }
        // The second pass runs after every order has been acknowledged. Each event refers back to
        // o-i; even i is replaced under r-i and odd i is canceled under c-i, so i = 3 yields c-3.
        for (std::int64_t i = 0; i < orders; ++i) {
            ExecutionEvent e;
            e.orig_client_order_id = id_of("o-", i);
            e.kind = i % 2 == 0 ? ExecutionType::Replaced : ExecutionType::Canceled;
            e.status = i % 2 == 0 ? OrderStatus::Replaced : OrderStatus::Canceled;
            e.client_order_id = id_of(i % 2 == 0 ? "r-" : "c-", i);
            encode_event_payload(e, payload);
            if (!append(4)) {
                return false;
            }
        }
        return writer->close().has_value();
    }

    std::map<std::int64_t, std::unique_ptr<qx_test::ScratchDir>> dirs_;
};

// This object lives at namespace scope so the written logs outlive individual benchmark runs.
LogFixtures fixtures;

void BM_RecoverFromFiles(benchmark::State& state) {
    const std::string wal = fixtures.root(state.range(0));
    if (wal.empty()) {
        state.SkipWithError("cannot write the log");
        return;
    }
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto result = recover_execution_state(wal, std::nullopt, false);
        if (!result) {
            state.SkipWithError(result.error().message().c_str());
            break;
        }
        // Only the last iteration's byte count is kept. The bytes-processed figure multiplies it
        // by the iteration count, since each iteration reads the same log.
        bytes = result->replay.bytes;
        benchmark::DoNotOptimize(result->state.orders.size());
    }
    // The factor of three matches the three records written per order.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RecoverFromFiles)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
