/*
 * Converts the host's execution C records into the engine's route and request types, and the
 * engine's events, order states and child plans back into C records. Each inbound conversion runs
 * one FieldReader through the record's fields in a fixed order. finish then returns either the
 * built value or the reader's error, and the name given to the reader ("request" or "routes[i]")
 * goes with that error. Outbound conversions copy identifiers into the records' fixed arrays with
 * copy_identifier and map enums to C codes with exec::to_code. copy_execution_events adds the
 * capacity handshake for event arrays.
 */
#include "ffi/support/execution_records.h"

#include <cstring>
#include <utility>

#include "ffi/support/execution_identifiers.h"
#include "ffi/support/field_reader.h"
#include "ffi/support/status_mapping.h"

namespace qx::ffi {
namespace {

// The venue is read before the symbol, each under its own label, and the reader records any
// failure in either of them.
void read_symbol(FieldReader& reader, const char* venue, const char* symbol,
                 exec::ExecutionSymbol& out) {
    reader.identifier(venue, "venue", out.venue);
    reader.identifier(symbol, "symbol", out.symbol);
}

// The fields an order and a TWAP parent share, after the record's own identifier: account,
// route, the optional tag, venue and symbol, then side, order type and time in force.
template <typename Record, typename Order>
void read_order_fields(FieldReader& reader, const Record& record, Order& order) {
    reader.identifier(record.account, "account", order.account);
    reader.identifier(record.route, "route", order.route);
    // The tag is assigned directly instead of going through the reader, so nothing it holds can
    // make the reader fail.
    order.tag = optional_identifier<32>(record.tag);
    read_symbol(reader, record.venue, record.symbol, order.symbol);
    // Each C code is mapped first, and the mapped result is handed to the reader with its label.
    // The reader decides whether the mapping succeeded and records a failure.
    reader.code(exec::order_side_from_code(record.side), "side", order.side);
    reader.code(exec::order_type_from_code(record.order_type), "order_type", order.order_type);
    reader.code(exec::time_in_force_from_code(record.time_in_force), "time_in_force",
                order.time_in_force);
    // Quantities and prices are copied here without any check.
    order.quantity = record.quantity;
    order.limit_price = record.limit_price;
    order.stop_price = record.stop_price;
}

// The fields amend and cancel records share, in their common order.
template <typename Record, typename Request>
void read_common_request(FieldReader& reader, const Record& record, Request& request) {
    reader.identifier(record.client_order_id, "client_order_id", request.client_order_id);
    reader.identifier(record.orig_client_order_id, "orig_client_order_id",
                      request.orig_client_order_id);
    // Like the order tag, the venue order id is assigned directly with width 48, outside the
    // reader's failure tracking.
    request.venue_order_id = optional_identifier<48>(record.venue_order_id);
    reader.identifier(record.account, "account", request.account);
    reader.identifier(record.route, "route", request.route);
    read_symbol(reader, record.venue, record.symbol, request.symbol);
    // The timestamp is copied as it is.
    request.ts_ns = record.ts_ns;
}

// The reader keeps reading after a failure, so every field is visited. Here the built value is
// discarded whenever any read failed, and the reader's error is returned instead.
template <typename T>
Converted<T> finish(const FieldReader& reader, T value) {
    if (reader.failed()) {
        return Unexpected(reader.error());
    }
    return value;
}

}  // namespace

Converted<exec::RouteConfig> route_config_from_ffi(const qx_route_config_t& record,
                                                   std::string name) {
    // The element name, for example "routes[3]", is given to the reader so that its error names
    // the failing element of the array.
    FieldReader reader(std::move(name));
    exec::RouteConfig route;
    reader.identifier(record.route, "route", route.route);
    reader.identifier(record.account, "account", route.account);
    read_symbol(reader, record.venue, record.symbol, route.symbol);
    // Any non-zero value counts as true for both flags.
    route.enabled = record.enabled != 0;
    route.kill_switch = record.kill_switch != 0;
    route.max_order_qty = record.max_order_qty;
    route.max_order_notional = record.max_order_notional;
    route.max_open_orders = record.max_open_orders;
    route.max_open_notional = record.max_open_notional;
    route.price_band = record.price_band;
    return finish(reader, std::move(route));
}

Converted<std::vector<exec::RouteConfig>> route_configs_from_ffi(const qx_route_config_t* records,
                                                                 std::uint32_t count) {
    std::vector<exec::RouteConfig> routes;
    // With count 0 the loop never reads records and an empty list is returned. Otherwise the first
    // bad element aborts the conversion with its own error, and no partial list comes back.
    routes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto route = route_config_from_ffi(records[i], "routes[" + std::to_string(i) + "]");
        if (!route) {
            return Unexpected(std::move(route.error()));
        }
        routes.push_back(*route);
    }
    return routes;
}

// The client order id is read first and then the fields shared with TWAP parents, with errors
// tagged "request".
Converted<exec::OrderRequest> order_request_from_ffi(const qx_order_request_t& record) {
    FieldReader reader("request");
    exec::OrderRequest order;
    reader.identifier(record.client_order_id, "client_order_id", order.client_order_id);
    read_order_fields(reader, record, order);
    order.origin_ts_ns = record.origin_ts_ns;
    order.ts_ns = record.ts_ns;
    return finish(reader, std::move(order));
}

// A parent has the same shared fields as an order, with parent_order_id in place of
// client_order_id. The schedule window and the child size bounds are copied without checks.
Converted<exec::ParentOrder> parent_order_from_ffi(const qx_twap_parent_order_t& record) {
    FieldReader reader("request");
    exec::ParentOrder parent;
    reader.identifier(record.parent_order_id, "parent_order_id", parent.parent_order_id);
    read_order_fields(reader, record, parent);
    parent.start_ns = record.start_ns;
    parent.end_ns = record.end_ns;
    parent.min_child_qty = record.min_child_qty;
    parent.max_child_qty = record.max_child_qty;
    return finish(reader, std::move(parent));
}

// An amend differs from a cancel only by the new quantity and price, which are copied after the
// common fields.
Converted<exec::AmendRequest> amend_request_from_ffi(const qx_amend_request_t& record) {
    FieldReader reader("request");
    exec::AmendRequest request;
    read_common_request(reader, record, request);
    request.new_quantity = record.new_quantity;
    request.new_price = record.new_price;
    return finish(reader, std::move(request));
}

Converted<exec::CancelRequest> cancel_request_from_ffi(const qx_cancel_request_t& record) {
    FieldReader reader("request");
    exec::CancelRequest request;
    read_common_request(reader, record, request);
    return finish(reader, std::move(request));
}

void execution_event_to_ffi(const exec::ExecutionEvent& event, qx_execution_event_t& out) noexcept {
    // The enums are mapped to C codes with exec::to_code. The identifiers, including the free
    // text, are copied into out's fixed arrays.
    out.kind = exec::to_code(event.kind);
    out.status = exec::to_code(event.status);
    copy_identifier(event.client_order_id, out.client_order_id);
    copy_identifier(event.orig_client_order_id, out.orig_client_order_id);
    copy_identifier(event.venue_order_id, out.venue_order_id);
    copy_identifier(event.execution_id, out.execution_id);
    copy_identifier(event.account, out.account);
    copy_identifier(event.route, out.route);
    copy_identifier(event.symbol.venue, out.venue);
    copy_identifier(event.symbol.symbol, out.symbol);
    out.last_qty = event.last_qty;
    out.last_price = event.last_price;
    out.cum_qty = event.cum_qty;
    out.leaves_qty = event.leaves_qty;
    out.avg_price = event.avg_price;
    out.origin_ts_ns = event.origin_ts_ns;
    out.ts_ns = event.ts_ns;
    out.reject_reason = exec::to_code(event.reject_reason);
    copy_identifier(event.text, out.text);
}

void order_state_to_ffi(const exec::OrderState& state, qx_order_state_t& out) noexcept {
    copy_identifier(state.client_order_id, out.client_order_id);
    copy_identifier(state.venue_order_id, out.venue_order_id);
    copy_identifier(state.account, out.account);
    copy_identifier(state.route, out.route);
    copy_identifier(state.symbol.venue, out.venue);
    copy_identifier(state.symbol.symbol, out.symbol);
    out.status = exec::to_code(state.status);
    out.quantity = state.quantity;
    out.filled_qty = state.filled_qty;
    out.leaves_qty = state.leaves_qty;
    out.avg_price = state.avg_price;
    out.updated_ts_ns = state.updated_ts_ns;
}

void child_plan_to_ffi(const std::optional<exec::ChildOrderPlan>& plan,
                       qx_twap_child_plan_t& out) noexcept {
    // Zeroing first means a missing plan reads as has_plan 0 with empty fields, and no bytes from
    // an earlier use of out remain.
    std::memset(&out, 0, sizeof out);
    if (!plan) {
        return;
    }
    const exec::OrderRequest& r = plan->request;
    copy_identifier(plan->slice_id, out.slice_id);
    copy_identifier(plan->parent_order_id, out.parent_order_id);
    copy_identifier(r.client_order_id, out.client_order_id);
    copy_identifier(r.account, out.account);
    copy_identifier(r.route, out.route);
    copy_identifier(r.tag, out.tag);
    copy_identifier(r.symbol.venue, out.venue);
    copy_identifier(r.symbol.symbol, out.symbol);
    out.side = exec::to_code(r.side);
    out.order_type = exec::to_code(r.order_type);
    out.time_in_force = exec::to_code(r.time_in_force);
    out.quantity = r.quantity;
    out.limit_price = r.limit_price;
    out.stop_price = r.stop_price;
    out.planned_at_ns = plan->planned_at_ns;
    out.ts_ns = r.ts_ns;
    // has_plan is set only once every field of a present plan has been filled.
    out.has_plan = 1;
}

qx_status_t copy_execution_events(std::span<const exec::ExecutionEvent> events,
                                  qx_execution_event_t* out, std::uint32_t* event_count) noexcept {
    if (event_count == nullptr) {
        return invalid_argument("event_count is NULL");
    }
    // The capacity is read before *event_count is overwritten with the number of events the call
    // produced.
    const std::uint32_t capacity = *event_count;
    const auto n = static_cast<std::uint32_t>(events.size());
    *event_count = n;
    // With no events the call succeeds whatever out is, so the host may pass NULL when it expects
    // none.
    if (n == 0) {
        return QX_STATUS_OK;
    }
    if (out == nullptr) {
        return fail_static(QX_STATUS_CAPACITY, "events is NULL but the call produced events");
    }
    // For example, a capacity of 2 with 5 events returns the capacity status with *event_count set
    // to 5, and nothing is copied.
    if (capacity < n) {
        return fail_static(QX_STATUS_CAPACITY,
                           "events is too small for the events the call produced: *event_count "
                           "now holds the number needed");
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        execution_event_to_ffi(events[i], out[i]);
    }
    return QX_STATUS_OK;
}

}  // namespace qx::ffi
