// The recovered orders as qx-oms-inspect --orders lists them: open ones first, then finished
// ones (Filled, Canceled, Rejected, Expired), each group in the recovered list's order; as an
// aligned table or as a JSON array.
#pragma once

#include <string>
#include <vector>

#include "execution_core/order_records.h"
#include "execution_log/recovered_order_list.h"
#include "support/json_writer.h"

namespace oms_inspect {

// The orders in listing order.
std::vector<qx::exec::OrderState> listing_order(const qx::exec::RecoveredOrderList& orders);

// "pending_new", "new", "partially_filled", ...; "status_<code>" for a code outside 1..12.
std::string status_name(qx::exec::OrderStatus status);

// A header line (CLIENT_ORDER_ID STATUS SIDE ...) and one line per order, columns aligned, every
// line indented by two spaces.
std::string orders_table(const std::vector<qx::exec::OrderState>& orders);

// [{"client_order_id":..,"status":..,"open":..,"side":..,"quantity":..,"filled_qty":..,
//   "leaves_qty":..,"avg_price":..,"account":..,"route":..,"venue":..,"symbol":..,
//   "venue_order_id":..,"updated_ts_ns":..},...]
void write_orders_json(qx::JsonWriter& w, const std::vector<qx::exec::OrderState>& orders);

}  // namespace oms_inspect
