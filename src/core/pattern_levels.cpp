/*
 * Keeps one record per (side, price) whose three facts are flagged separately, with per-side
 * counts of each fact and two running counts read by the detector. Every change to a record sits
 * between count(r, -1) and count(r, +1), so the running counts follow the record without a walk.
 * upsert and remove change facts first, then enforce_bounds sheds facts from other prices in slot
 * order from a per-side cursor. A record left with no fact is erased.
 */
#include "core/pattern_levels.h"

#include <algorithm>

namespace qx {

namespace {

// For example, a level now at 500 whose previous size was 500 counts; a size of 0 never does.
bool refilled(const PatternLevelRecord& r) noexcept {
    return r.has(PatternLevelRecord::kLevel) && r.has(PatternLevelRecord::kPrevious) &&
           r.size >= 1 && r.size == r.previous_size;
}

bool spoof_candidate(const PatternLevelRecord& r) noexcept {
    if (!r.has(PatternLevelRecord::kLifecycle) || r.largest_size <= 10000) {
        return false;
    }
    // A last update earlier than first seen, such as a `now_ns` of 0, reads as zero lifetime
    // rather than wrapping.
    const std::uint64_t lived =
        r.last_update_ns > r.first_seen_ns ? r.last_update_ns - r.first_seen_ns : 0;
    // First seen at 0 and last update at 150000000 counts; exactly 100000000 does not.
    return lived >= 100000001 && lived < 2000000000;
}

}  // namespace

void PatternLevels::count(const PatternLevelRecord& r, int sign) noexcept {
    if (refilled(r)) {
        refilled_ = sign > 0 ? refilled_ + 1 : refilled_ - 1;
    }
    if (spoof_candidate(r)) {
        spoof_candidates_ = sign > 0 ? spoof_candidates_ + 1 : spoof_candidates_ - 1;
    }
}

void PatternLevels::forget(std::size_t side, PatternLevelRecord& r, std::uint8_t facts) noexcept {
    // Only facts the record actually holds are cleared, so no counter is decremented for a fact
    // that is absent.
    facts &= r.facts;
    count(r, -1);
    if ((facts & PatternLevelRecord::kLevel) != 0) {
        --levels_[side];
    }
    if ((facts & PatternLevelRecord::kPrevious) != 0) {
        --previous_[side];
    }
    if ((facts & PatternLevelRecord::kLifecycle) != 0) {
        --lifecycles_[side];
    }
    r.facts = static_cast<std::uint8_t>(r.facts & ~facts);
    count(r, +1);
}

void PatternLevels::upsert(Side side, std::int64_t price, std::int64_t size, std::uint64_t now_ns) {
    const std::size_t s = index(side);
    PatternLevelRecord& r = *sides_[s].try_emplace(price).first;
    count(r, -1);
    if (r.has(PatternLevelRecord::kLevel)) {
        // The previous-size counter rises only the first time the record gets a previous size.
        if (!r.has(PatternLevelRecord::kPrevious)) {
            ++previous_[s];
        }
        r.previous_size = r.size;
        r.facts |= PatternLevelRecord::kPrevious;
    } else {
        ++levels_[s];
    }
    r.size = size;
    r.last_update_ns = now_ns;
    r.facts |= PatternLevelRecord::kLevel;
    if (r.has(PatternLevelRecord::kLifecycle)) {
        r.largest_size = std::max(r.largest_size, size);
    } else {
        ++lifecycles_[s];
        r.first_seen_ns = now_ns;
        // A size below 0 leaves the largest size at 0.
        r.largest_size = std::max<std::int64_t>(size, 0);
        r.facts |= PatternLevelRecord::kLifecycle;
    }
    count(r, +1);
    enforce_bounds(s, price);
}

void PatternLevels::remove(Side side, std::int64_t price) {
    const std::size_t s = index(side);
    PatternLevelRecord* r = sides_[s].find(price);
    if (r == nullptr) {
        return;
    }
    forget(s, *r, PatternLevelRecord::kLevel | PatternLevelRecord::kLifecycle);
    if (r->facts == 0) {
        sides_[s].erase(price);
    }
}

bool PatternLevels::shed(std::size_t side, std::uint8_t fact, const std::int64_t* keep) noexcept {
    Table& table = sides_[side];
    const std::size_t slots = table.slot_count();
    for (std::size_t step = 0; step < slots; ++step) {
        // Starting from the cursor spreads shedding across the table instead of always hitting the
        // first slots.
        const std::size_t i = (cursor_[side] + step) % slots;
        if (!table.slot_used(i)) {
            continue;
        }
        auto& entry = table.slot(i);
        if (!entry.value.has(fact) || (keep != nullptr && entry.key == *keep)) {
            continue;
        }
        forget(side, entry.value, fact);
        if (entry.value.facts == 0) {
            table.erase_slot(i);
        }
        cursor_[side] = (i + 1) % slots;
        return true;
    }
    return false;
}

void PatternLevels::enforce_bounds(std::size_t side, std::int64_t keep) noexcept {
    // A loop also ends when shed finds nothing to drop, so it cannot spin.
    while (levels_[side] > kMaxPricesPerSide && shed(side, PatternLevelRecord::kLevel, &keep)) {
    }
    while (previous_[side] > kMaxPricesPerSide &&
           shed(side, PatternLevelRecord::kPrevious, &keep)) {
    }
    while (lifecycle_count() > kMaxLifecycles) {
        // Lifecycles are shed from the side holding more of them; the just-upserted price is
        // protected only on its own side.
        const std::size_t from = lifecycles_[0] >= lifecycles_[1] ? 0 : 1;
        if (!shed(from, PatternLevelRecord::kLifecycle, from == side ? &keep : nullptr)) {
            break;
        }
    }
}

}  // namespace qx
