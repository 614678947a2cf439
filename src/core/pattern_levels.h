// What the pattern detector remembers about each quoted price of each book side: the current
// size and the time it was set, the size before the last update, and the level's lifecycle
// (first seen, last updated, largest size), all in one record per (side, price).
//
// The record stands for several separate facts, each with its own presence flag:
// - the level itself (current size and update time): set by an upsert, cleared when the level
//   goes away;
// - the previous size: set when an upsert replaces a size that was there, and kept when the
//   level goes away (so a level that returns with its old size reads as refilled);
// - the lifecycle: first seen on the first upsert after the level was absent, last update and
//   largest size on every upsert; cleared when the level goes away.
// The level's update time and the lifecycle's last-update time are written together by every
// upsert, so while both are present they are equal and share one field.
//
// Bounds: each side holds at most 8192 levels and 8192 previous sizes, and the two sides
// together at most 16384 lifecycles. When an upsert passes a bound, one fact of another price is
// shed: the next record holding it in slot order from a per-side cursor (deterministic and
// constant work on average). A record with no fact left is erased.
//
// Two counts are kept up to date on every change so that the detector reads them without a
// walk: levels whose size (>= 1) equals their previous size (refilled icebergs), and lifecycles
// that lived between 100 ms and 2 s with a largest size over 10000 (spoofing candidates).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/market_data.h"
#include "support/open_hash_map.h"

namespace qx {

struct PatternLevelRecord {
    static constexpr std::uint8_t kLevel = 1;      // size and update time
    static constexpr std::uint8_t kPrevious = 2;   // previous size
    static constexpr std::uint8_t kLifecycle = 4;  // first seen, last update, largest size

    std::int64_t size = 0;
    std::int64_t previous_size = 0;
    std::uint64_t first_seen_ns = 0;
    std::uint64_t last_update_ns = 0;  // the level's time and the lifecycle's last update
    std::int64_t largest_size = 0;
    std::uint8_t facts = 0;

    bool has(std::uint8_t fact) const noexcept { return (facts & fact) != 0; }
};

class PatternLevels {
  public:
    static constexpr std::size_t kMaxPricesPerSide = 8192;
    static constexpr std::size_t kMaxLifecycles = 16384;

    // A level quoted with size >= 1 at `now_ns`.
    void upsert(Side side, std::int64_t price, std::int64_t size, std::uint64_t now_ns);
    // The level is gone: its size, time and lifecycle are forgotten, its previous size is kept.
    void remove(Side side, std::int64_t price);

    // Some level of either side is quoted at exactly its previous size.
    bool any_refilled() const noexcept { return refilled_ != 0; }
    // Some lifecycle lasted in [100000001, 2000000000) ns with a largest size over 10000.
    bool any_spoof_candidate() const noexcept { return spoof_candidates_ != 0; }

    const PatternLevelRecord* find(Side side, std::int64_t price) const noexcept {
        return sides_[index(side)].find(price);
    }
    std::size_t level_count(Side side) const noexcept { return levels_[index(side)]; }
    std::size_t previous_count(Side side) const noexcept { return previous_[index(side)]; }
    std::size_t lifecycle_count() const noexcept { return lifecycles_[0] + lifecycles_[1]; }

    std::size_t storage_bytes() const noexcept {
        return sides_[0].storage_bytes() + sides_[1].storage_bytes();
    }

  private:
    using Table = OpenHashMap<std::int64_t, PatternLevelRecord>;

    static std::size_t index(Side side) noexcept { return side == Side::Bid ? 0 : 1; }
    // Adds (sign +1) or removes (sign -1) the record's share of the two kept counts.
    void count(const PatternLevelRecord& r, int sign) noexcept;
    void forget(std::size_t side, PatternLevelRecord& r, std::uint8_t facts) noexcept;
    // Sheds `fact` from one record of `side` other than the one keyed `*keep` (when given);
    // false when there is none.
    bool shed(std::size_t side, std::uint8_t fact, const std::int64_t* keep) noexcept;
    void enforce_bounds(std::size_t side, std::int64_t keep) noexcept;

    std::array<Table, 2> sides_;
    std::array<std::size_t, 2> levels_{};
    std::array<std::size_t, 2> previous_{};
    std::array<std::size_t, 2> lifecycles_{};
    std::array<std::size_t, 2> cursor_{};
    std::size_t refilled_ = 0;
    std::size_t spoof_candidates_ = 0;
};

}  // namespace qx
