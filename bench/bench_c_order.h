// The execution benchmarks' order (see bench_orders.h) as the C interface's record.
#pragma once

#include <cstdint>

#include "qx/qx.h"

namespace qx_bench {

// The same order as the C interface's record, for 10 lots at 4,500; `id` must outlive it.
inline qx_order_request_t bench_c_order(const char* id, std::uint64_t ts_ns) {
    return qx_order_request_t{id,
                              "bench-account",
                              "bench-route",
                              "bench",
                              "SIMX",
                              "ESZ6",
                              QX_ORDER_SIDE_BUY,
                              QX_ORDER_TYPE_LIMIT,
                              QX_TIF_DAY,
                              10,
                              4'500,
                              0,
                              0,
                              ts_ns};
}

}  // namespace qx_bench
