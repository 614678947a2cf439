// A deterministic driver for counting instructions per order submit under
// `valgrind --tool=callgrind` (see bench/execution_submit_cost.sh): one execution engine with the
// simulated venue and the in-memory journal, driven through the C entry point. Each submit is a
// limit order the venue acknowledges and fills at once (two events journaled and delivered).
//
//   qx_execution_submit_driver COUNT
//
// Running it twice with different counts and dividing the difference of the totals by the
// difference of the counts gives the cost of one submit without the set-up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_c_order.h"
#include "qx/qx.h"

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 10000;
    if (count < 1) {
        return 2;
    }
    const qx_route_config_t route{
        "bench-route", "bench-account", "SIMX", "ESZ6", 1, 0, 0, 0, 0, 0, 0};
    qx_execution_engine_t* engine = nullptr;
    if (qx_execution_engine_create(&route, &engine) != QX_STATUS_OK ||
        qx_execution_engine_start(engine) != QX_STATUS_OK) {
        return 1;
    }
    char id[32];
    qx_execution_event_t events[2];
    int failed = 0;
    for (long n = 0; n < count; ++n) {
        std::snprintf(id, sizeof id, "ord-%ld", n);
        const qx_order_request_t order =
            qx_bench::bench_c_order(id, static_cast<std::uint64_t>(1'000 + n));
        std::uint32_t written = 2;
        failed += qx_execution_submit_order(engine, &order, events, &written) != QX_STATUS_OK;
    }
    qx_execution_engine_destroy(engine);
    if (failed != 0) {
        std::fprintf(stderr, "%d submits failed\n", failed);
        return 1;
    }
    return 0;
}
