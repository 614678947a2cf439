// An open-addressing index from texts to row numbers of a table kept elsewhere. A slot holds
// only the row and 32 bits of its key's hash (8 bytes), so the index adds no per-entry
// allocation and no copy of the key: a probe compares the hash bits first and asks the caller
// for the row's key text only when they match. Linear probing; erasing shifts later entries
// back, so there are no tombstones. The table doubles whenever it would pass three quarters
// full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/open_hash_map.h"
#include "support/text_hash.h"

namespace qx {

class TextKeyIndex {
  public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    static std::uint32_t hash(std::string_view text) noexcept {
        return static_cast<std::uint32_t>(hash_text(text) >> 32);
    }

    std::size_t size() const noexcept { return size_; }

    // The row stored under `key`, or kNone; key_of(row) gives a row's key text.
    template <typename KeyOf>
    std::uint32_t find(std::string_view key, KeyOf&& key_of) const noexcept {
        const std::size_t at = locate(key, hash(key), key_of);
        return at == npos ? kNone : slots_[at].row;
    }

    // Stores `row` under `key`, which must not be present yet.
    void insert(std::string_view key, std::uint32_t row) {
        if ((size_ + 1) * 4 > slots_.size() * 3) {
            rehash(slots_.empty() ? 16 : slots_.size() * 2);
        }
        place(Slot{hash(key), row});
        ++size_;
    }

    // Removes the entry under `key`; returns its row, or kNone when there was none.
    template <typename KeyOf>
    std::uint32_t erase(std::string_view key, KeyOf&& key_of) noexcept {
        const std::size_t at = locate(key, hash(key), key_of);
        if (at == npos) {
            return kNone;
        }
        const std::uint32_t row = slots_[at].row;
        erase_slot(at);
        return row;
    }

    // Calls f(row) for every entry, in slot order.
    template <typename F>
    void for_each(F&& f) const {
        for (const Slot& s : slots_) {
            if (s.row != kNone) {
                f(s.row);
            }
        }
    }

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t row = kNone;
    };

    std::size_t home(std::uint32_t h) const noexcept {
        return static_cast<std::size_t>(mix_hash64(h)) & mask_;
    }

    template <typename KeyOf>
    std::size_t locate(std::string_view key, std::uint32_t h, KeyOf& key_of) const noexcept {
        if (size_ == 0) {
            return npos;
        }
        for (std::size_t i = home(h); slots_[i].row != kNone; i = (i + 1) & mask_) {
            if (slots_[i].hash == h && key_of(slots_[i].row) == key) {
                return i;
            }
        }
        return npos;
    }

    void place(Slot slot) noexcept {
        std::size_t i = home(slot.hash);
        while (slots_[i].row != kNone) {
            i = (i + 1) & mask_;
        }
        slots_[i] = slot;
    }

    void erase_slot(std::size_t i) noexcept {
        slots_[i].row = kNone;
        --size_;
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask_;
            if (slots_[j].row == kNone) {
                return;
            }
            const std::size_t h = home(slots_[j].hash);
            // The entry at j may move to the hole at i only if its home is not cyclically
            // within (i, j].
            const bool stays = i <= j ? (h > i && h <= j) : (h > i || h <= j);
            if (!stays) {
                slots_[i] = slots_[j];
                slots_[j].row = kNone;
                i = j;
            }
        }
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        for (const Slot& s : old) {
            if (s.row != kNone) {
                place(s);
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
};

}  // namespace qx
