#include "core/traded_volume_map.h"

#include "support/saturating.h"

namespace qx {

void TradedVolumeMap::add(std::int64_t price, std::int64_t size) {
    auto [volume, inserted] = volumes_.try_emplace(price);
    *volume = sat_add(*volume, size);
    if (!inserted || volumes_.size() <= kMaxPrices) {
        return;
    }
    const std::size_t slots = volumes_.slot_count();
    for (std::size_t step = 0; step < slots; ++step) {
        const std::size_t i = (cursor_ + step) % slots;
        if (volumes_.slot_used(i) && volumes_.slot(i).key != price) {
            volumes_.erase_slot(i);
            cursor_ = i;  // the entry shifted into the hole, if any, is the next candidate
            return;
        }
    }
}

}  // namespace qx
