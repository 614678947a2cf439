/*
 * Orders live as packed rows in orders_, with each order's client order id and tag stored back to
 * back in texts_, and index_ maps an id to a row by comparing against the row's stored key. Each
 * change to a row goes through count: the old contribution is withdrawn before the row is
 * rewritten, and the new one is added after, so the totals in routes_ follow the held orders.
 * Amends leave their price in amended_, which apply uses up when a Replaced event re-keys the
 * order. Lookups decode a row into an OrderState, taking account, route and symbol from the row's
 * route entry.
 */
#include "execution/order_ledger.h"

#include <array>
#include <cstring>

#include "execution_core/order_state_machine.h"

namespace qx::exec {
namespace {

// Turns stored text back into a fixed identifier of size N; when from_text gives nothing, an empty
// identifier is returned.
template <std::size_t N>
FixedAscii<N> to_id(std::string_view text) noexcept {
    const auto id = FixedAscii<N>::from_text(text);  // stored from an identifier of this size
    return id ? *id : FixedAscii<N>{};
}

}  // namespace

// kNoText stands for the empty text and is never looked up in texts_; any other position starts
// with a length byte, then that many bytes.
std::string_view OrderLedger::text_at(TextPosition at) const noexcept {
    if (at == kNoText) {
        return {};
    }
    const std::uint8_t* bytes = texts_.at(at);
    return {reinterpret_cast<const char*>(bytes + 1), bytes[0]};
}

// Both texts are laid out as a length byte followed by their bytes. For a key "A12" and a tag "T"
// that is 03 A 1 2 01 T, six bytes, and the tag starts at the returned position + 1 + 3. Readers
// find the second text by this sum.
OrderLedger::TextPosition OrderLedger::store_texts(std::string_view first,
                                                   std::string_view second) {
    // Both texts are identifiers of at most 255 bytes.
    std::array<std::uint8_t, 2 + 2 * 255> bytes;
    std::size_t n = 0;
    for (const std::string_view text : {first, second}) {
        bytes[n++] = static_cast<std::uint8_t>(text.size());
        if (!text.empty()) {
            std::memcpy(bytes.data() + n, text.data(), text.size());
        }
        n += text.size();
    }
    return texts_.append({bytes.data(), n});
}

std::uint32_t OrderLedger::row_of(const ClientOrderId& id) const noexcept {
    return index_.find(id.text(), [this](std::uint32_t row) { return key_of(row); });
}

std::uint32_t OrderLedger::amended_row_of(const ClientOrderId& id) const noexcept {
    return amended_index_.find(id.text(),
                               [this](std::uint32_t row) { return text_at(amended_[row].id); });
}

std::uint32_t OrderLedger::route_entry(const OrderState& state) {
    const RouteKey key{state.route, state.account, state.symbol};
    // The size check keeps the fast path from reading routes_ while it is empty and last_route_ is
    // still 0.
    if (last_route_ < routes_.size() && routes_[last_route_].key == key) {
        return last_route_;
    }
    // A new key is numbered with the current size of routes_, and push_back runs only on
    // insertion, so the number always equals the entry's position.
    const auto [it, inserted] =
        route_index_.try_emplace(key, static_cast<std::uint32_t>(routes_.size()));
    if (inserted) {
        routes_.push_back(RouteEntry{key, {}});
    }
    last_route_ = it->second;
    return last_route_;
}

OrderState OrderLedger::decode(const PackedOrder& order) const {
    OrderState s;
    // The current client order id is set equal to the key, the rule the header's exposure
    // reasoning relies on.
    s.client_order_id = to_id<40>(text_at(order.key));
    s.current_client_order_id = s.client_order_id;
    s.venue_order_id = to_id<48>(text_at(order.venue_order));
    const RouteKey& route = routes_[order.route].key;
    s.account = route.account;
    s.route = route.route;
    s.symbol = route.symbol;
    s.side = order.side;
    s.status = order.status;
    s.quantity = order.quantity;
    s.filled_qty = order.filled_qty;
    s.leaves_qty = order.leaves_qty;
    s.avg_price = order.avg_price;
    s.updated_ts_ns = order.updated_ts_ns;
    return s;
}

void OrderLedger::store_state(PackedOrder& order, const OrderState& state) {
    // A venue order id is stored again only when its text changes; the old bytes stay where they
    // are in texts_.
    if (state.venue_order_id.text() != text_at(order.venue_order)) {
        order.venue_order =
            state.venue_order_id.empty() ? kNoText : store_texts(state.venue_order_id.text(), {});
    }
    order.side = state.side;
    order.status = state.status;
    order.quantity = state.quantity;
    order.filled_qty = state.filled_qty;
    order.leaves_qty = state.leaves_qty;
    order.avg_price = state.avg_price;
    order.updated_ts_ns = state.updated_ts_ns;
}

void OrderLedger::count(const PackedOrder& order, bool add) noexcept {
    // Terminal orders are skipped both ways, so an order that goes from open to terminal is
    // withdrawn under its old status and never added back. Example: price 100 and leaves 5 add one
    // order and 500; after a fill down to leaves 2, the 500 is withdrawn and 200 is added.
    if (is_terminal(order.status)) {
        return;
    }
    OpenExposure& totals = routes_[order.route].totals;
    const Int128 notional = widening_mul(order.price, order.leaves_qty);
    if (add) {
        totals.open_orders += 1;
        totals.open_notional = wrapping_add(totals.open_notional, notional);
    } else {
        totals.open_orders -= 1;
        totals.open_notional = wrapping_sub(totals.open_notional, notional);
    }
}

void OrderLedger::put(const OrderState& state, std::string_view tag, OrderPrice price) {
    PackedOrder order{};
    order.key = store_texts(state.client_order_id.text(), tag);
    order.venue_order = kNoText;
    order.price = price;
    order.route = route_entry(state);
    store_state(order, state);

    // When the id is already held, its row is overwritten in place and its index entry is kept,
    // since the key text is the same.
    const std::uint32_t held = row_of(state.client_order_id);
    if (held != TextKeyIndex::kNone) {
        count(orders_[held], false);  // the order it replaces no longer counts
        orders_[held] = order;
    } else {
        index_.insert(state.client_order_id.text(), orders_.add(order));
    }
    count(order, true);
}

std::optional<OrderState> OrderLedger::find(const ClientOrderId& id) const {
    const std::uint32_t row = row_of(id);
    if (row == TextKeyIndex::kNone) {
        return std::nullopt;
    }
    return decode(orders_[row]);
}

void OrderLedger::insert_new(const OrderState& state, const OrderTag& tag, OrderPrice price) {
    put(state, tag.text(), price);
}

void OrderLedger::note_amended_price(const ClientOrderId& new_id, OrderPrice price) {
    const std::uint32_t row = amended_row_of(new_id);
    if (row != TextKeyIndex::kNone) {
        amended_[row].price = price;
        return;
    }
    const TextPosition at = store_texts(new_id.text(), {});
    amended_index_.insert(new_id.text(), amended_.add(AmendedPrice{at, price}));
}

Expected<bool, ExecutionCoreError> OrderLedger::apply(const ExecutionEvent& event) {
    const std::uint32_t row = row_of(order_key(event));
    if (row == TextKeyIndex::kNone) {
        return false;
    }
    PackedOrder& order = orders_[row];
    // The state machine works on a decoded copy, so a refused event leaves the row and the totals
    // untouched.
    OrderStateMachine machine(decode(order));
    if (auto applied = machine.apply(event); !applied) {
        return Unexpected(applied.error());  // nothing changed
    }
    // The contribution is withdrawn from the row as it stood before the event. The new one is
    // added below, or by put after a re-key.
    count(order, false);
    if (event.kind != ExecutionType::Replaced) {
        store_state(order, machine.state());
        count(order, true);
        return true;
    }

    // Re-key: the order now lives under the identifier the replace gave it, with the tag of
    // its old identifier (the stored texts never move, so the views stay valid).
    const std::string_view old_key = key_of(row);
    // The tag sits right after the key's bytes, and it is read while the old row still exists.
    const std::string_view tag = text_at(order.key + 1 + old_key.size());
    const ClientOrderId& new_key = event.client_order_id;
    OrderPrice price = event.avg_price;
    // A noted amended price for the new identifier takes precedence over the event's avg_price,
    // and its entry is freed once it is used.
    if (const std::uint32_t amended = amended_index_.erase(
            new_key.text(), [this](std::uint32_t r) { return text_at(amended_[r].id); });
        amended != TextKeyIndex::kNone) {
        price = amended_[amended].price;
        amended_.release(amended);
    }
    (void)index_.erase(old_key, [this](std::uint32_t r) { return key_of(r); });
    orders_.release(row);
    put(machine.state(), tag, price);
    return true;
}

void OrderLedger::adopt(const ExecutionEvent& event) {
    OrderState state;
    state.client_order_id = event.client_order_id;
    state.current_client_order_id = event.client_order_id;
    state.account = event.account;
    state.route = event.route;
    state.symbol = event.symbol;
    state.side = OrderSide::Buy;
    state.status = OrderStatus::PendingNew;
    // The sum is taken as unsigned, so a total that overflows wraps instead of overflowing a
    // signed value; cum 3 and leaves 7 give 10.
    state.quantity = static_cast<std::int64_t>(static_cast<std::uint64_t>(event.cum_qty) +
                                               static_cast<std::uint64_t>(event.leaves_qty));
    state.leaves_qty = state.quantity;
    state.updated_ts_ns = event.ts_ns;
    put(state, {}, event.avg_price);
}

OrderPrice OrderLedger::exposure_price(const OrderState& state) const {
    if (const auto p = price(state.client_order_id)) {
        return *p;
    }
    if (const auto p = price(state.current_client_order_id)) {
        return *p;
    }
    return state.avg_price;
}

OpenExposure OrderLedger::open_exposure(const RouteKey& route) const {
    // Same fast path as route_entry. A route never seen yields zero totals.
    if (last_route_ < routes_.size() && routes_[last_route_].key == route) {
        return routes_[last_route_].totals;
    }
    const auto it = route_index_.find(route);
    return it == route_index_.end() ? OpenExposure{} : routes_[it->second].totals;
}

std::optional<OrderPrice> OrderLedger::price(const ClientOrderId& id) const {
    const std::uint32_t row = row_of(id);
    return row == TextKeyIndex::kNone ? std::nullopt
                                      : std::optional<OrderPrice>(orders_[row].price);
}

std::optional<OrderPrice> OrderLedger::amended_price(const ClientOrderId& id) const {
    const std::uint32_t row = amended_row_of(id);
    return row == TextKeyIndex::kNone ? std::nullopt
                                      : std::optional<OrderPrice>(amended_[row].price);
}

std::optional<OrderTag> OrderLedger::tag(const ClientOrderId& id) const {
    const std::uint32_t row = row_of(id);
    if (row == TextKeyIndex::kNone) {
        return std::nullopt;
    }
    // The id found this row, so its text equals the stored key, and its length locates the tag
    // that follows.
    return to_id<32>(text_at(orders_[row].key + 1 + id.length()));
}

}  // namespace qx::exec
