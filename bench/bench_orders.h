// The route and the orders the execution benchmarks submit: one route ("bench-route" of
// "bench-account" on SIMX ESZ6) of the simulated venue and buy limit orders on it
// (bench_c_order.h has the order as the C interface's record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "execution/route_config.h"
#include "execution_core/order_records.h"

namespace qx_bench {

// The route, enabled, with no limit set (callers set the limits they measure).
inline qx::exec::RouteConfig bench_route() {
    qx::exec::RouteConfig r;
    r.route = qx::exec::RouteId::literal("bench-route");
    r.account = qx::exec::AccountId::literal("bench-account");
    r.symbol = {qx::exec::VenueCode::literal("SIMX"), qx::exec::SymbolCode::literal("ESZ6")};
    r.enabled = true;
    return r;
}

// The client order id "<prefix><n>".
inline qx::exec::ClientOrderId numbered_id(std::string_view prefix, std::uint64_t n) {
    char text[qx::exec::ClientOrderId::kCapacity + 1];
    const int len = std::snprintf(text, sizeof text, "%.*s%llu", static_cast<int>(prefix.size()),
                                  prefix.data(), static_cast<unsigned long long>(n));
    return *qx::exec::ClientOrderId::from_text({text, static_cast<std::size_t>(len)});
}

// A day buy limit order of `quantity` lots on the route, priced 4,500 + n % 7.
inline qx::exec::OrderRequest bench_order(const qx::exec::ClientOrderId& id, std::uint64_t n,
                                          std::int64_t quantity, std::uint64_t ts_ns) {
    qx::exec::OrderRequest o;
    o.client_order_id = id;
    o.account = qx::exec::AccountId::literal("bench-account");
    o.route = qx::exec::RouteId::literal("bench-route");
    o.tag = qx::exec::OrderTag::literal("bench");
    o.symbol = {qx::exec::VenueCode::literal("SIMX"), qx::exec::SymbolCode::literal("ESZ6")};
    o.side = qx::exec::OrderSide::Buy;
    o.order_type = qx::exec::OrderType::Limit;
    o.time_in_force = qx::exec::TimeInForce::Day;
    o.quantity = quantity;
    o.limit_price = 4'500 + static_cast<std::int64_t>(n % 7);
    o.ts_ns = ts_ns;
    return o;
}

}  // namespace qx_bench
