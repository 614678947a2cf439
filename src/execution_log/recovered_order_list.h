// The ordered list of orders that recovery rebuilds, with an index by client order id.
//
// The list order is observable (it is the order a checkpoint stores and a report walks): a
// submit appends, and a replaced order moves to the end. A log may hold about a million
// orders, so neither a lookup nor a move may walk the list. Orders therefore live in a slot
// vector that never reorders; each slot carries a rank, and a rank log records which slot took
// which rank. Moving an order to the end gives it the next rank; walking the rank log and
// skipping ranks a slot no longer holds yields the list order.
//
// Identifiers are usually unique, but a checkpoint may carry two orders with one id and a
// replace may rename an order onto an id another order holds. Slots sharing an id are chained
// from the index; a lookup returns the one earliest in list order, as a walk from the front
// would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "execution_core/fixed_ascii.h"
#include "execution_core/order_records.h"
#include "support/open_hash_map.h"
#include "support/text_hash.h"

namespace qx::exec {

class RecoveredOrderList {
  public:
    RecoveredOrderList() = default;
    // The orders in list order (a checkpoint's).
    explicit RecoveredOrderList(const std::vector<OrderState>& orders);

    std::size_t size() const noexcept { return slots_.size(); }
    bool empty() const noexcept { return slots_.empty(); }

    // The order earliest in list order whose client_order_id equals `id`, or nullptr. The
    // pointer stays valid until the next append.
    OrderState* find(const ClientOrderId& id) noexcept;
    const OrderState* find(const ClientOrderId& id) const noexcept;

    // Appends an order at the end of the list.
    void append(const OrderState& order);

    // Gives `order` (a pointer from find) the identifier `id` in both identifier fields and
    // moves it to the end of the list.
    void rename_and_move_to_end(OrderState& order, const ClientOrderId& id);

    // Orders whose status is not terminal (4, 6, 9, 10).
    std::size_t open_count() const noexcept;

    // Calls f(const OrderState&) for every order in list order.
    template <typename F>
    void for_each(F&& f) const {
        for (std::size_t rank = 0; rank < rank_log_.size(); ++rank) {
            const Slot& slot = slots_[rank_log_[rank]];
            if (slot.rank == rank) {
                f(slot.state);
            }
        }
    }

    // The orders in list order.
    std::vector<OrderState> to_vector() const;

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct Slot {
        OrderState state;
        std::size_t rank = 0;              // position in rank_log_ this slot currently holds
        std::size_t next_same_id = kNone;  // next slot in the chain of its client_order_id
    };

    // The table takes its slot from the low bits. hash_text leaves those unchanged by the last
    // bytes of a word (the multiply only carries upward), so ids that differ only at the end,
    // like "o-100001" and "o-100002", would share a slot run; the final mix spreads every bit.
    struct IdHash {
        std::uint64_t operator()(const ClientOrderId& id) const noexcept {
            return mix_hash64(hash_text(id.text()));
        }
    };

    std::size_t slot_of(const OrderState& order) const noexcept;
    void link(std::size_t slot);
    void unlink(std::size_t slot) noexcept;
    void give_next_rank(std::size_t slot);
    void compact_ranks();

    std::vector<Slot> slots_;
    std::vector<std::size_t> rank_log_;  // rank -> slot; stale entries are skipped
    OpenHashMap<ClientOrderId, std::size_t, IdHash> heads_;  // id -> first slot of its chain
};

}  // namespace qx::exec
