// Small builders of orders, requests and events for the recovery tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "execution_core/order_records.h"

namespace qx_test {

// Dereferences the from_text result without checking it, so callers must pass text that from_text
// accepts.
inline qx::exec::ClientOrderId order_id(std::string_view text) {
    return *qx::exec::ClientOrderId::from_text(text);
}

inline qx::exec::ExecutionSymbol test_symbol() {
    // Every builder here uses this one venue and symbol pair, so orders, requests and events built
    // separately agree on the symbol.
    return {qx::exec::VenueCode::literal("XCME"), qx::exec::SymbolCode::literal("ES")};
}

// Builds an order whose leaves equal its quantity (10 by default) and whose updated_ts_ns is 1, so
// tests can see when an event stamps its own time; status is a raw code cast to OrderStatus, which
// lets tables list statuses as numbers.
inline qx::exec::OrderState order_state(std::string_view id, std::uint8_t status,
                                        std::int64_t quantity = 10) {
    qx::exec::OrderState s;
    s.client_order_id = order_id(id);
    s.current_client_order_id = s.client_order_id;
    s.account = qx::exec::AccountId::literal("acct");
    s.route = qx::exec::RouteId::literal("sim");
    s.symbol = test_symbol();
    s.side = qx::exec::OrderSide::Buy;
    s.status = static_cast<qx::exec::OrderStatus>(status);
    s.quantity = quantity;
    s.leaves_qty = quantity;
    s.updated_ts_ns = 1;
    return s;
}

// A Sell limit Day order at price 5000; its side differs from order_state's Buy, so tests can tell
// that a recovered order took its fields from the request.
inline qx::exec::OrderRequest submit_request(std::string_view id, std::int64_t quantity = 10,
                                             std::uint64_t ts_ns = 100) {
    qx::exec::OrderRequest r;
    r.client_order_id = order_id(id);
    r.account = qx::exec::AccountId::literal("acct");
    r.route = qx::exec::RouteId::literal("sim");
    r.symbol = test_symbol();
    r.side = qx::exec::OrderSide::Sell;
    r.order_type = qx::exec::OrderType::Limit;
    r.time_in_force = qx::exec::TimeInForce::Day;
    r.quantity = quantity;
    r.limit_price = 5000;
    r.ts_ns = ts_ns;
    return r;
}

// The cancel gets its own client id, orig plus "-c", and names its target through
// orig_client_order_id; for orig a that is a-c.
inline qx::exec::CancelRequest cancel_request(std::string_view orig, std::uint64_t ts_ns = 200) {
    qx::exec::CancelRequest r;
    r.client_order_id = order_id(std::string(orig) + "-c");
    r.orig_client_order_id = order_id(orig);
    r.account = qx::exec::AccountId::literal("acct");
    r.route = qx::exec::RouteId::literal("sim");
    r.symbol = test_symbol();
    r.ts_ns = ts_ns;
    return r;
}

// Same shape as the cancel, with client id orig plus "-a", a new quantity of 77 and a new price of
// 4242.
inline qx::exec::AmendRequest amend_request(std::string_view orig, std::uint64_t ts_ns = 300) {
    qx::exec::AmendRequest r;
    r.client_order_id = order_id(std::string(orig) + "-a");
    r.orig_client_order_id = order_id(orig);
    r.account = qx::exec::AccountId::literal("acct");
    r.route = qx::exec::RouteId::literal("sim");
    r.symbol = test_symbol();
    r.new_quantity = 77;
    r.new_price = 4242;
    r.ts_ns = ts_ns;
    return r;
}

// Defaults give a New event carrying status New for order o-1 at time 500, with no fills.
struct EventFields {
    std::uint8_t kind = 1;
    std::uint8_t status = 2;
    std::string_view id = "o-1";
    std::string_view orig = "";
    std::int64_t cum = 0;
    std::int64_t leaves = 0;
    std::int64_t avg = 0;
    std::uint64_t ts_ns = 500;
    std::string_view venue_order_id = "";
};

// Turns EventFields into an ExecutionEvent; kind and status are raw codes cast to their enums, and
// the venue order id is dereferenced unchecked, like order_id.
inline qx::exec::ExecutionEvent event(const EventFields& fields) {
    qx::exec::ExecutionEvent e;
    e.kind = static_cast<qx::exec::ExecutionType>(fields.kind);
    e.status = static_cast<qx::exec::OrderStatus>(fields.status);
    e.client_order_id = order_id(fields.id);
    e.orig_client_order_id = order_id(fields.orig);
    e.venue_order_id = *qx::exec::VenueOrderId::from_text(fields.venue_order_id);
    e.account = qx::exec::AccountId::literal("acct");
    e.route = qx::exec::RouteId::literal("sim");
    e.symbol = test_symbol();
    e.cum_qty = fields.cum;
    e.leaves_qty = fields.leaves;
    e.avg_price = fields.avg;
    e.ts_ns = fields.ts_ns;
    return e;
}

}  // namespace qx_test
