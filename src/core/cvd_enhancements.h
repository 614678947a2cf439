// Statistics of the recent cumulative-delta flow: the share of net delta in traded volume, the
// z-score of the newest trade's delta, and whether delta and price moved apart over the
// window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct CvdEnhancementSnapshot {
    double delta_ratio = 0;  // sum of deltas / sum of sizes, within [-1, 1]
    double delta_zscore = 0;
    bool divergence_detected = false;
};

class CvdEnhancements {
  public:
    static constexpr std::size_t kMinDivergenceEntries = 3;

    explicit CvdEnhancements(std::size_t window) : entries_(window) {}

    // Records one trade's delta, size and price together; a window of 0 ignores every trade.
    void on_bar(std::int64_t delta, std::int64_t volume, std::int64_t price) {
        entries_.push(Entry{delta, volume, price});
    }

    // Divergence compares the oldest and newest entries: it holds exactly when "delta fell"
    // equals "price rose", so a falling delta with a rising price counts, and so does a
    // delta that did not fall with a price that did not rise (both flat included).
    CvdEnhancementSnapshot snapshot() const;

    std::size_t entry_count() const noexcept { return entries_.size(); }
    std::size_t storage_bytes() const noexcept { return entries_.storage_bytes(); }

  private:
    struct Entry {
        std::int64_t delta;
        std::int64_t volume;
        std::int64_t price;
    };

    BoundedHistory<Entry> entries_;
};

}  // namespace qx
