/*
 * Turns recovered order states into a text table or a JSON array, both in the order listing_order
 * gives: a copy of the orders with open ones moved ahead of terminal ones. orders_table renders
 * every order to strings first, so each column can be as wide as its widest cell or header before
 * any row is written. write_orders_json writes the same fields as typed JSON values, plus an
 * "open" flag computed with the same terminal test.
 */
#include "oms_inspect/order_listing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "execution_core/order_enums.h"

namespace oms_inspect {
namespace {

using qx::exec::OrderState;

// Indexed by status code minus one: code 1 is "pending_new", code 12 "unknown".
constexpr std::array<const char*, 12> kStatusNames = {
    "pending_new",     "new",      "partially_filled", "filled",  "pending_cancel", "canceled",
    "pending_replace", "replaced", "rejected",         "expired", "restated",       "unknown"};

std::string side_name(qx::exec::OrderSide side) {
    switch (side) {
        case qx::exec::OrderSide::Buy:
            return "buy";
        case qx::exec::OrderSide::Sell:
            return "sell";
    }
    // Reached only for a value outside the two enumerators; a code of 3 gives "side_3".
    return "side_" + std::to_string(qx::exec::to_code(side));
}

constexpr std::size_t kColumns = 13;
constexpr std::array<const char*, kColumns> kHeader = {
    "CLIENT_ORDER_ID", "STATUS", "SIDE",  "QUANTITY", "FILLED",         "LEAVES",       "AVG_PRICE",
    "ACCOUNT",         "ROUTE",  "VENUE", "SYMBOL",   "VENUE_ORDER_ID", "UPDATED_TS_NS"};
// Numbers are aligned to the right, text to the left.
constexpr std::array<bool, kColumns> kRightAligned = {false, false, false, true,  true,  true, true,
                                                      false, false, false, false, false, true};

// The cells must stay in the column order of kHeader and kRightAligned.
std::array<std::string, kColumns> cells_of(const OrderState& o) {
    return {std::string(o.client_order_id.text()),
            status_name(o.status),
            side_name(o.side),
            std::to_string(o.quantity),
            std::to_string(o.filled_qty),
            std::to_string(o.leaves_qty),
            std::to_string(o.avg_price),
            std::string(o.account.text()),
            std::string(o.route.text()),
            std::string(o.symbol.venue.text()),
            std::string(o.symbol.symbol.text()),
            std::string(o.venue_order_id.text()),
            std::to_string(o.updated_ts_ns)};
}

void append_row(std::string& out, const std::array<std::string, kColumns>& cells,
                const std::array<std::size_t, kColumns>& widths) {
    // The line starts with one space and each cell is preceded by another, so the first column is
    // indented by two spaces and columns are one space apart.
    std::string line = " ";
    for (std::size_t c = 0; c < kColumns; ++c) {
        // widths[c] is at least this cell's size because orders_table widened every column to its
        // largest cell, so the subtraction cannot wrap.
        const std::string pad(widths[c] - cells[c].size(), ' ');
        line += " ";
        line += kRightAligned[c] ? pad + cells[c] : cells[c] + pad;
    }
    // Removes padding left at the end of the line, so no row ends in spaces.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
}

}  // namespace

std::vector<OrderState> listing_order(const qx::exec::RecoveredOrderList& orders) {
    std::vector<OrderState> out = orders.to_vector();
    // stable_partition keeps the recovered order inside each group: open orders first, then
    // terminal ones.
    std::stable_partition(out.begin(), out.end(),
                          [](const OrderState& o) { return !qx::exec::is_terminal(o.status); });
    return out;
}

std::string status_name(qx::exec::OrderStatus status) {
    const std::uint8_t code = qx::exec::to_code(status);
    // Codes 0 and above 12 fall outside the table: code 0 gives "status_0", code 13 "status_13".
    if (code >= 1 && code <= kStatusNames.size()) {
        return kStatusNames[code - 1];
    }
    return "status_" + std::to_string(code);
}

std::string orders_table(const std::vector<OrderState>& orders) {
    std::vector<std::array<std::string, kColumns>> rows;
    rows.reserve(orders.size());
    std::array<std::size_t, kColumns> widths{};
    for (std::size_t c = 0; c < kColumns; ++c) {
        // Each column starts as wide as its header, so an empty order list still gives an aligned
        // header-only table.
        widths[c] = std::string_view(kHeader[c]).size();
    }
    for (const OrderState& o : orders) {
        rows.push_back(cells_of(o));
        for (std::size_t c = 0; c < kColumns; ++c) {
            widths[c] = std::max(widths[c], rows.back()[c].size());
        }
    }
    std::string out;
    std::array<std::string, kColumns> header;
    // The header is copied into strings so append_row can lay it out with the same widths as the
    // data rows.
    std::copy(kHeader.begin(), kHeader.end(), header.begin());
    append_row(out, header, widths);
    for (const auto& row : rows) {
        append_row(out, row, widths);
    }
    return out;
}

void write_orders_json(qx::JsonWriter& w, const std::vector<OrderState>& orders) {
    w.begin_array();
    for (const OrderState& o : orders) {
        w.begin_object();
        w.key("client_order_id").string(o.client_order_id.text());
        w.key("status").string(status_name(o.status));
        // The same terminal test listing_order partitions on, so the "open" orders come first in
        // the array.
        w.key("open").boolean(!qx::exec::is_terminal(o.status));
        w.key("side").string(side_name(o.side));
        w.key("quantity").i64(o.quantity);
        w.key("filled_qty").i64(o.filled_qty);
        w.key("leaves_qty").i64(o.leaves_qty);
        // avg_price is written as an integer, the same value the table shows.
        w.key("avg_price").i64(o.avg_price);
        w.key("account").string(o.account.text());
        w.key("route").string(o.route.text());
        w.key("venue").string(o.symbol.venue.text());
        w.key("symbol").string(o.symbol.symbol.text());
        w.key("venue_order_id").string(o.venue_order_id.text());
        w.key("updated_ts_ns").u64(o.updated_ts_ns);
        w.end_object();
    }
    w.end_array();
}

}  // namespace oms_inspect
