// Conversion between the C records of the execution interface and the engine's records, and
// the event copy into the host's array. The one place these records are converted: shared by
// every execution export (engine, worker-thread engine, TWAP).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "execution/route_config.h"
#include "execution_algos/child_order_plan.h"
#include "execution_algos/parent_order.h"
#include "execution_core/order_records.h"
#include "qx/qx.h"
#include "support/expected.h"

namespace qx::ffi {

// A converted record, or the text naming the first invalid field ("request.side is out of
// range"). The record name in the text is the argument's: `record`.
template <typename T>
using Converted = Expected<T, std::string>;

// Each is an error when the record is invalid: a required identifier absent, too long or not
// ASCII (checked in record order), or, for orders, side, order type or time in force out of
// range (checked after the texts). Numbers are taken as given.
Converted<exec::RouteConfig> route_config_from_ffi(const qx_route_config_t& record,
                                                   std::string name = "route");
Converted<exec::OrderRequest> order_request_from_ffi(const qx_order_request_t& record);
Converted<exec::AmendRequest> amend_request_from_ffi(const qx_amend_request_t& record);
Converted<exec::CancelRequest> cancel_request_from_ffi(const qx_cancel_request_t& record);
// The TWAP parent: the order fields as for orders; the parent's own rules are checked when the
// algorithm is created.
Converted<exec::ParentOrder> parent_order_from_ffi(const qx_twap_parent_order_t& record);

// The `count` route records in array order (named "routes[i]"); an error for the first invalid
// one. The caller has checked `records` for NULL and `count` for 0.
Converted<std::vector<exec::RouteConfig>> route_configs_from_ffi(const qx_route_config_t* records,
                                                                 std::uint32_t count);

void execution_event_to_ffi(const exec::ExecutionEvent& event, qx_execution_event_t& out) noexcept;
void order_state_to_ffi(const exec::OrderState& state, qx_order_state_t& out) noexcept;
// The plan as its C record; no plan gives the all-zero record.
void child_plan_to_ffi(const std::optional<exec::ChildOrderPlan>& plan,
                       qx_twap_child_plan_t& out) noexcept;

// Hands events to the host: 1 when event_count is NULL; otherwise the capacity is read from
// *event_count and the number of events (truncated to 32 bits) stored there; no events gives 0
// without touching the array; a NULL array or one below that number gives 5 and writes
// nothing; otherwise every event is written and the result is 0. A failure sets the thread's
// last-error text.
qx_status_t copy_execution_events(std::span<const exec::ExecutionEvent> events,
                                  qx_execution_event_t* out, std::uint32_t* event_count) noexcept;

}  // namespace qx::ffi
