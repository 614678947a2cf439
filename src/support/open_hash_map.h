// A compact open-addressing hash map for small trivially copyable keys and values (prices and the
// records kept per price). Entries live inline in one array with linear probing and are erased by
// shifting their successors back, so there are no tombstones and no per-entry allocation.
//
// Nothing is allocated until the first insert; the table then starts at 8 slots and doubles
// whenever it would pass three quarters full. Hashing is fixed (no random seed), so the slot
// order, and with it any walk over the slots, is the same for the same sequence of operations.
// Pointers returned by find() and try_emplace() stay valid until the next insert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qx {

// Finaliser of splitmix64: spreads every input bit over the whole word.
constexpr std::uint64_t mix_hash64(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

struct Int64KeyHash {
    std::uint64_t operator()(std::int64_t key) const noexcept {
        return mix_hash64(static_cast<std::uint64_t>(key));
    }
};

template <typename Key, typename Value, typename Hash = Int64KeyHash>
class OpenHashMap {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    struct Slot {
        Key key;
        Value value;
    };

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    Value* find(const Key& key) noexcept {
        const std::size_t at = locate(key);
        return at == npos ? nullptr : &slots_[at].value;
    }
    const Value* find(const Key& key) const noexcept {
        const std::size_t at = locate(key);
        return at == npos ? nullptr : &slots_[at].value;
    }

    // The value stored under `key`, inserting a value-initialised one first when there is none;
    // the flag tells whether it was inserted.
    std::pair<Value*, bool> try_emplace(const Key& key) {
        if ((size_ + 1) * 4 > slots_.size() * 3) {
            rehash(slots_.empty() ? 8 : slots_.size() * 2);
        }
        std::size_t i = home(key);
        while (used_[i] != 0) {
            if (slots_[i].key == key) {
                return {&slots_[i].value, false};
            }
            i = (i + 1) & mask_;
        }
        used_[i] = 1;
        slots_[i] = Slot{key, Value{}};
        ++size_;
        return {&slots_[i].value, true};
    }

    bool erase(const Key& key) noexcept {
        const std::size_t at = locate(key);
        if (at == npos) {
            return false;
        }
        erase_slot(at);
        return true;
    }

    // Slot-level access, for walks over the table and for erasing the entry found by one.
    std::size_t slot_count() const noexcept { return slots_.size(); }
    bool slot_used(std::size_t i) const noexcept { return used_[i] != 0; }
    const Slot& slot(std::size_t i) const noexcept { return slots_[i]; }
    Slot& slot(std::size_t i) noexcept { return slots_[i]; }

    // Removes the entry in slot i (which must be used), moving later entries of its probe run
    // back so that every entry stays reachable from its home slot.
    void erase_slot(std::size_t i) noexcept {
        used_[i] = 0;
        --size_;
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask_;
            if (used_[j] == 0) {
                return;
            }
            const std::size_t h = home(slots_[j].key);
            // The entry at j may move to the hole at i only if its home is not cyclically
            // within (i, j].
            const bool stays = i <= j ? (h > i && h <= j) : (h > i || h <= j);
            if (!stays) {
                slots_[i] = slots_[j];
                used_[i] = 1;
                used_[j] = 0;
                i = j;
            }
        }
    }

    // Calls f(key, value) for every entry, in slot order.
    template <typename F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (used_[i] != 0) {
                f(slots_[i].key, slots_[i].value);
            }
        }
    }

    void clear() noexcept {
        slots_.clear();
        used_.clear();
        slots_.shrink_to_fit();
        used_.shrink_to_fit();
        size_ = 0;
        mask_ = 0;
    }

    std::size_t storage_bytes() const noexcept {
        return slots_.capacity() * sizeof(Slot) + used_.capacity();
    }

  private:
    std::size_t home(const Key& key) const noexcept {
        return static_cast<std::size_t>(Hash{}(key)) & mask_;
    }

    std::size_t locate(const Key& key) const noexcept {
        if (size_ == 0) {
            return npos;
        }
        for (std::size_t i = home(key); used_[i] != 0; i = (i + 1) & mask_) {
            if (slots_[i].key == key) {
                return i;
            }
        }
        return npos;
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old_slots(capacity);
        std::vector<std::uint8_t> old_used(capacity, 0);
        old_slots.swap(slots_);
        old_used.swap(used_);
        mask_ = capacity - 1;
        for (std::size_t k = 0; k < old_slots.size(); ++k) {
            if (old_used[k] == 0) {
                continue;
            }
            std::size_t i = home(old_slots[k].key);
            while (used_[i] != 0) {
                i = (i + 1) & mask_;
            }
            used_[i] = 1;
            slots_[i] = old_slots[k];
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::uint8_t> used_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
};

}  // namespace qx
