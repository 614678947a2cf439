// The orders an engine holds, keyed by client order id, with each order's price, its tag, the
// prices amends ask for, and the open exposure of each route.
//
// Orders are kept lean, since an engine holds every order it ever accepted: each is one
// fixed-size row (figures, status, price, the number of its route) in a block-allocated table,
// its identifiers and tag are stored by their length in a shared byte store, and the index
// from client order id to row is an open-addressing table of 8-byte slots. The account, route
// and symbol of an order are those of its route entry. Lookups give the order back as a whole
// OrderState decoded from its row.
//
// The open exposure of a route is kept as running totals rather than summed over every held
// order on each risk check: every change to an order withdraws its contribution (counted as
// open or not, price x leaves_qty) as it stood before the change and adds the new one.
// Counting modulo 2^32 and wrapping 128-bit addition are exact inverses of themselves, so the
// totals always equal a full scan. This relies on an order's identifiers always equalling its
// key (both are set together on creation, adoption and re-keying), so an order's price is the
// price entry under its key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "execution/route_config.h"
#include "execution_core/execution_core_error.h"
#include "execution_core/fixed_ascii.h"
#include "execution_core/order_records.h"
#include "support/byte_chunks.h"
#include "support/chunked_rows.h"
#include "support/expected.h"
#include "support/int128.h"
#include "support/text_key_index.h"

namespace qx::exec {

// What the open-order and open-notional limits of a route read.
struct OpenExposure {
    std::uint32_t open_orders = 0;  // open (non-terminal) orders, counted modulo 2^32
    Int128 open_notional = 0;       // sum of price x leaves_qty over them, wrapping
};

class OrderLedger {
  public:
    OrderLedger() = default;
    OrderLedger(const OrderLedger&) = delete;
    OrderLedger& operator=(const OrderLedger&) = delete;
    OrderLedger(OrderLedger&&) noexcept = default;
    OrderLedger& operator=(OrderLedger&&) noexcept = default;

    bool contains(const ClientOrderId& id) const { return row_of(id) != TextKeyIndex::kNone; }
    // The order held under `id`, decoded from its row, or nothing.
    std::optional<OrderState> find(const ClientOrderId& id) const;
    std::size_t size() const noexcept { return index_.size(); }

    // Records a newly accepted order under its client order id with its tag and price. The
    // order's current client order id is taken to be its client order id.
    void insert_new(const OrderState& state, const OrderTag& tag, OrderPrice price);

    // Remembers the price an amend asks for, under the amend's new identifier, until the
    // venue's Replaced event is applied.
    void note_amended_price(const ClientOrderId& new_id, OrderPrice price);

    // Applies `event` to the order matched by its order key. Returns false when no order
    // matches (nothing changes), true when applied, InvalidTransition when the state machine
    // refuses it (nothing changes). After a Replaced event the order is re-keyed under the
    // event's client order id (replacing an order held there), taking its price from the
    // amended prices (else the event's avg_price) and its tag from the old identifier.
    Expected<bool, ExecutionCoreError> apply(const ExecutionEvent& event);

    // Takes in an order the ledger does not hold from a venue's status report: PendingNew,
    // quantity = leaves = cum_qty + leaves_qty of the event, side 1, empty tag, the event's
    // avg_price as its price.
    void adopt(const ExecutionEvent& event);

    // Open orders of the route's account, route and symbol and their notional.
    OpenExposure open_exposure(const RouteKey& route) const;

    // The price an order's open notional is computed with: the entry under its client order
    // id, else the entry under its current identifier, else its average price.
    OrderPrice exposure_price(const OrderState& state) const;

    std::optional<OrderPrice> price(const ClientOrderId& id) const;
    std::optional<OrderPrice> amended_price(const ClientOrderId& id) const;
    std::optional<OrderTag> tag(const ClientOrderId& id) const;

    // Visits every held order as (key, state), in no particular order.
    template <typename Visit>
    void for_each(Visit&& visit) const {
        index_.for_each([&](std::uint32_t row) {
            const OrderState state = decode(orders_[row]);
            visit(state.client_order_id, state);
        });
    }

  private:
    // Where a text is stored in texts_: one length byte, then the bytes.
    using TextPosition = std::uint64_t;
    static constexpr TextPosition kNoText = ~TextPosition{0};  // the empty text

    struct PackedOrder {
        TextPosition key;          // the client order id, followed by the tag
        TextPosition venue_order;  // the venue order id, or kNoText
        std::int64_t quantity;
        std::int64_t filled_qty;
        std::int64_t leaves_qty;
        std::int64_t avg_price;
        std::uint64_t updated_ts_ns;
        OrderPrice price;
        std::uint32_t route;  // the entry in routes_ (account, route, symbol and totals)
        OrderSide side;
        OrderStatus status;
    };

    struct AmendedPrice {
        TextPosition id;
        OrderPrice price;
    };

    struct RouteEntry {
        RouteKey key;
        OpenExposure totals;
    };

    std::string_view text_at(TextPosition at) const noexcept;
    // Stores `first` followed by `second` (empty texts included); returns where `first` is.
    TextPosition store_texts(std::string_view first, std::string_view second);
    std::string_view key_of(std::uint32_t row) const noexcept { return text_at(orders_[row].key); }
    std::uint32_t row_of(const ClientOrderId& id) const noexcept;
    std::uint32_t amended_row_of(const ClientOrderId& id) const noexcept;
    std::uint32_t route_entry(const OrderState& state);

    OrderState decode(const PackedOrder& order) const;
    // Writes the figures, status and venue order id of `state` into `order`.
    void store_state(PackedOrder& order, const OrderState& state);
    // Holds `state` (with `tag` and `price`) under its client order id, replacing an order
    // held there, and adds its contribution.
    void put(const OrderState& state, std::string_view tag, OrderPrice price);

    // Adds (`add`) or withdraws the order's contribution to its route's totals.
    void count(const PackedOrder& order, bool add) noexcept;

    ByteChunks texts_;
    ChunkedRows<PackedOrder> orders_;
    TextKeyIndex index_;
    ChunkedRows<AmendedPrice> amended_;
    TextKeyIndex amended_index_;
    std::vector<RouteEntry> routes_;
    std::unordered_map<RouteKey, std::uint32_t, RouteKeyHash> route_index_;
    // The route entry used last: orders mostly come in runs on one route, and comparing its
    // key is cheaper than hashing one.
    std::uint32_t last_route_ = 0;
};

}  // namespace qx::exec
