/*
 * Keeps recovered orders in a slot vector that never reorders. List order is carried by ranks, and
 * lookups go through a hash index of per-id chains. append and rename_and_move_to_end each give
 * the slot the next rank in rank_log_, which leaves any older entry for that slot stale. for_each
 * and to_vector walk rank_log_ and keep only the entries whose rank matches their slot's. link and
 * unlink keep heads_ at the start of the chain of slots sharing an id, and compact_ranks drops
 * stale entries without changing list order.
 */
#include "execution_log/recovered_order_list.h"

#include <type_traits>
#include <utility>

namespace qx::exec {

RecoveredOrderList::RecoveredOrderList(const std::vector<OrderState>& orders) {
    // During construction rank_log_ never outgrows slots_, so these appends never trigger a
    // compaction.
    slots_.reserve(orders.size());
    rank_log_.reserve(orders.size());
    for (const OrderState& order : orders) {
        append(order);
    }
}

OrderState* RecoveredOrderList::find(const ClientOrderId& id) noexcept {
    // Delegates to the const overload and drops const from its result, since the list itself is
    // non-const here.
    const auto* self = this;
    return const_cast<OrderState*>(self->find(id));
}

const OrderState* RecoveredOrderList::find(const ClientOrderId& id) const noexcept {
    const std::size_t* head = heads_.find(id);
    if (head == nullptr) {
        return nullptr;
    }
    // Chains longer than one only arise from duplicate identifiers; the earliest rank wins.
    std::size_t best = *head;
    // For example, if slots 2 and 5 share an id, the chain runs 5 then 2, because the newest slot
    // is linked first. If slot 2 holds rank 3 and slot 5 holds rank 7, slot 2 wins.
    for (std::size_t s = slots_[best].next_same_id; s != kNone; s = slots_[s].next_same_id) {
        if (slots_[s].rank < slots_[best].rank) {
            best = s;
        }
    }
    return &slots_[best].state;
}

void RecoveredOrderList::append(const OrderState& order) {
    // The rank 0 is a placeholder that give_next_rank overwrites at once.
    slots_.push_back(Slot{order, 0, kNone});
    const std::size_t slot = slots_.size() - 1;
    give_next_rank(slot);
    link(slot);
}

void RecoveredOrderList::rename_and_move_to_end(OrderState& order, const ClientOrderId& id) {
    // Needs `order` to live inside slots_, as a pointer from find does.
    const std::size_t slot = slot_of(order);
    // Must run before the id changes: unlink finds the chain by the current id, so with the new id
    // the slot would stay in its old chain.
    unlink(slot);
    order.client_order_id = id;
    order.current_client_order_id = id;
    link(slot);
    // The slot's previous entry in rank_log_ goes stale, and for_each skips it from now on.
    give_next_rank(slot);
}

std::size_t RecoveredOrderList::open_count() const noexcept {
    std::size_t open = 0;
    for (const Slot& slot : slots_) {
        if (!is_terminal(slot.state.status)) {
            ++open;
        }
    }
    return open;
}

std::vector<OrderState> RecoveredOrderList::to_vector() const {
    std::vector<OrderState> out;
    out.reserve(slots_.size());
    for_each([&](const OrderState& order) { out.push_back(order); });
    return out;
}

std::size_t RecoveredOrderList::slot_of(const OrderState& order) const noexcept {
    // `state` is the first member of a standard-layout Slot, so the order's address is its
    // slot's address.
    static_assert(std::is_standard_layout_v<Slot>);
    // Pointer difference from the start of the vector gives the slot's index.
    const auto* slot = reinterpret_cast<const Slot*>(&order);
    return static_cast<std::size_t>(slot - slots_.data());
}

void RecoveredOrderList::link(std::size_t slot) {
    // A new id gets a fresh head. An existing head becomes this slot's successor, so the newest
    // slot always heads its chain.
    auto [head, inserted] = heads_.try_emplace(slots_[slot].state.client_order_id);
    slots_[slot].next_same_id = inserted ? kNone : *head;
    *head = slot;
}

void RecoveredOrderList::unlink(std::size_t slot) noexcept {
    const ClientOrderId& id = slots_[slot].state.client_order_id;
    std::size_t* head = heads_.find(id);
    if (head == nullptr) {
        return;
    }
    // Removing the head either drops the id from the index or promotes the next slot in the chain.
    if (*head == slot) {
        if (slots_[slot].next_same_id == kNone) {
            heads_.erase(id);
        } else {
            *head = slots_[slot].next_same_id;
        }
    } else {
        std::size_t prev = *head;
        // Looks for the predecessor of `slot`. If the chain never reaches it, nothing is unlinked.
        while (slots_[prev].next_same_id != kNone && slots_[prev].next_same_id != slot) {
            prev = slots_[prev].next_same_id;
        }
        if (slots_[prev].next_same_id == slot) {
            slots_[prev].next_same_id = slots_[slot].next_same_id;
        }
    }
    slots_[slot].next_same_id = kNone;
}

void RecoveredOrderList::give_next_rank(std::size_t slot) {
    // Every move leaves one stale entry behind; rebuilding once they outnumber the orders
    // keeps the log within twice the list, at a cost spread over the moves that caused it.
    if (rank_log_.size() >= 2 * slots_.size() + 64) {
        compact_ranks();
    }
    // The new rank is the log's current length, which places the slot after every live entry.
    slots_[slot].rank = rank_log_.size();
    rank_log_.push_back(slot);
}

void RecoveredOrderList::compact_ranks() {
    std::vector<std::size_t> compacted;
    compacted.reserve(slots_.size());
    for (std::size_t rank = 0; rank < rank_log_.size(); ++rank) {
        const std::size_t slot = rank_log_[rank];
        // Live entries are renumbered in their existing order, so list order is unchanged and each
        // slot's rank again matches its index in the log.
        if (slots_[slot].rank == rank) {
            slots_[slot].rank = compacted.size();
            compacted.push_back(slot);
        }
    }
    rank_log_ = std::move(compacted);
}

}  // namespace qx::exec
