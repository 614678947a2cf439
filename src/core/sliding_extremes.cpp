#include "core/sliding_extremes.h"

namespace qx {

void SlidingExtremes::Queue::compact() {
    // Reclaim the dropped prefix once it is at least as long as what is left.
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

}  // namespace qx
