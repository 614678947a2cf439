// Heap an order manager keeps for good per operation, with the simulated venue and the
// in-memory journal: per filled order (the submit and its New and Trade events), per submit
// refused by the route's risk checks (its Rejected event) and per amend the order manager
// journals but cannot apply (an amend of a filled order: the venue's Replaced is refused).
//
// Each repetition builds a fresh engine, runs kOperations (1,000,000) operations and reads the
// allocator's bytes in use (mallinfo2: small blocks and mmapped ones) before and after;
// "retained_B" is the difference divided by the operations. The engine is then destroyed, so the
// repetitions do not add up. "ns_per_op" is the wall time of the operations themselves.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_orders.h"
#include "execution/execution_engine.h"
#include "execution/in_memory_journal.h"
#include "execution/sim_execution_adapter.h"

namespace {

using namespace qx::exec;

// QX_BENCH_MEMORY_OPERATIONS overrides the count (the smoke run in the test suite uses it).
const std::int64_t kOperations = [] {
    const char* text = std::getenv("QX_BENCH_MEMORY_OPERATIONS");
    const long long n = text == nullptr ? 0 : std::atoll(text);
    return n > 0 ? static_cast<std::int64_t>(n) : std::int64_t{1'000'000};
}();
// Orders held before the amends start; each amend targets one of them.
constexpr std::int64_t kAmendTargets = 1'000;

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

RouteConfig memory_route() {
    RouteConfig r = qx_bench::bench_route();
    r.max_order_qty = 100;  // orders of 1,000 lots are refused
    return r;
}

OrderRequest order(std::int64_t n, std::int64_t quantity) {
    const auto u = static_cast<std::uint64_t>(n);
    return qx_bench::bench_order(qx_bench::numbered_id("mem-", u), u, quantity,
                                 1'700'000'000'000'000'000ULL + u * 1'000);
}

AmendRequest failed_amend(std::int64_t n) {
    AmendRequest a;
    a.client_order_id = qx_bench::numbered_id("amd-", static_cast<std::uint64_t>(n));
    a.orig_client_order_id =
        qx_bench::numbered_id("mem-", static_cast<std::uint64_t>(n % kAmendTargets));
    a.account = AccountId::literal("bench-account");
    a.route = RouteId::literal("bench-route");
    a.symbol = {VenueCode::literal("SIMX"), SymbolCode::literal("ESZ6")};
    a.new_quantity = 10;
    a.new_price = 4'501;
    a.ts_ns = 1'800'000'000'000'000'000ULL + static_cast<std::uint64_t>(n) * 1'000;
    return a;
}

std::unique_ptr<ExecutionEngine> fresh_engine() {
    auto engine = std::make_unique<ExecutionEngine>(
        std::make_unique<SimExecutionAdapter>(), std::make_unique<AllowAllRiskGate>(),
        std::make_unique<InMemoryJournal>(), std::vector<RouteConfig>{memory_route()});
    (void)engine->start();
    return engine;
}

enum class Operation { FilledOrder, RiskRejectedSubmit, FailedAmend };

// Runs kOperations of `op` on a fresh engine; false when one did not end as expected.
bool run(benchmark::State& state, Operation op) {
    auto engine = fresh_engine();
    ExecutionEventBuffer out(32);
    if (op == Operation::FailedAmend) {
        for (std::int64_t i = 0; i < kAmendTargets; ++i) {
            out.clear();
            (void)engine->submit(order(i, 10), out);
        }
    }
    const std::size_t before = heap_in_use();
    const auto begin = std::chrono::steady_clock::now();
    bool as_expected = true;
    for (std::int64_t n = 0; n < kOperations; ++n) {
        out.clear();
        switch (op) {
            case Operation::FilledOrder:
                as_expected &= engine->submit(order(n, 10), out).has_value();
                break;
            case Operation::RiskRejectedSubmit:
                as_expected &= !engine->submit(order(n, 1'000), out).has_value();
                break;
            case Operation::FailedAmend:
                as_expected &= !engine->amend(failed_amend(n), out).has_value();
                break;
        }
    }
    const auto end = std::chrono::steady_clock::now();
    const std::size_t after = heap_in_use();
    const double elapsed = std::chrono::duration<double>(end - begin).count();
    state.SetIterationTime(elapsed);
    state.counters["retained_B"] =
        (static_cast<double>(after) - static_cast<double>(before)) / kOperations;
    state.counters["ns_per_op"] = elapsed * 1e9 / kOperations;
    return as_expected;
}

void BM_Retained(benchmark::State& state, Operation op) {
    for (auto _ : state) {
        if (!run(state, op)) {
            state.SkipWithError("an operation did not end as expected");
            break;
        }
    }
}
#define QX_RETAINED_CASE(name, op)           \
    BENCHMARK_CAPTURE(BM_Retained, name, op) \
        ->Iterations(1)                      \
        ->Repetitions(5)                     \
        ->UseManualTime()                    \
        ->Unit(benchmark::kMillisecond)
QX_RETAINED_CASE(filled_order, Operation::FilledOrder);
QX_RETAINED_CASE(risk_rejected_submit, Operation::RiskRejectedSubmit);
QX_RETAINED_CASE(failed_amend, Operation::FailedAmend);

}  // namespace
