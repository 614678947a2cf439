// Volume traded at each price, for the pattern detector's session statistics: at most 8192
// prices. A trade at a new price beyond that sheds one other price, the next one in slot order
// from a moving cursor (deterministic and constant work on average).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/open_hash_map.h"

namespace qx {

class TradedVolumeMap {
  public:
    static constexpr std::size_t kMaxPrices = 8192;

    // Adds `size` (any sign) to the volume at `price`, saturating at the 64-bit limits.
    void add(std::int64_t price, std::int64_t size);

    // The volume at `price`, or nullptr when the price is not held.
    const std::int64_t* find(std::int64_t price) const noexcept { return volumes_.find(price); }
    std::size_t size() const noexcept { return volumes_.size(); }
    bool empty() const noexcept { return volumes_.empty(); }

    // Calls f(price, volume) for every price held, in slot order.
    template <typename F>
    void for_each(F&& f) const {
        volumes_.for_each(f);
    }

    std::size_t storage_bytes() const noexcept { return volumes_.storage_bytes(); }

  private:
    OpenHashMap<std::int64_t, std::int64_t> volumes_;
    std::size_t cursor_ = 0;
};

}  // namespace qx
