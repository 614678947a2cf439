// Per-instrument detector of order-flow and session patterns: book imbalances, absorption,
// exhaustion, initiation, tailing, icebergs, spoofing, flips, liquidity gaps, stop hunts, hidden
// accumulation and distribution, trapped traders, the delta clock, the day type read from the
// initial balance, and the shape of the traded-volume profile.
//
// Trades carry their exchange time; book updates and the delta clock read the system clock,
// which the caller passes in. Book upserts are remembered for 10 seconds of system time.
//
// Arithmetic on prices, sizes and deltas (differences, magnitudes, multiples, sums) is done in
// 128 bits, so any 64-bit input gives the mathematically exact comparison; per-price traded
// volume saturates at the 64-bit limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "core/bounded_history.h"
#include "core/market_data.h"
#include "core/pattern_levels.h"
#include "core/recent_upserts.h"
#include "core/sliding_extremes.h"
#include "core/timed_entries.h"
#include "core/traded_volume_map.h"

namespace qx {

// The patterns found at one moment. The default value is the document of an instrument without
// a detector.
struct PatternSnapshot {
    bool imbalance_detected = false;
    bool stacked_imbalance_detected = false;
    bool absorption_detected = false;
    bool exhaustion_detected = false;
    bool initiation_detected = false;
    bool tailing_detected = false;
    bool iceberg_detected = false;
    bool spoofing_detected = false;
    bool flip_detected = false;
    bool liquidity_gap_detected = false;
    bool stop_hunt_detected = false;
    bool hidden_accumulation = false;
    bool hidden_distribution = false;
    bool trapped_traders_detected = false;
    std::uint64_t delta_clock_ns = 0;
    bool trend_day = false;
    bool range_day = false;
    bool reversal_day = false;
    double session_type_score = 0.5;
    double volume_entropy = 0.0;
    double volume_skew = 0.0;
    std::int64_t initial_balance_high = 0;
    std::int64_t initial_balance_low = 0;
    std::uint64_t hvn_count = 0;
    std::uint64_t lvn_count = 0;
    std::uint64_t composite_hvn = 0;
    std::uint64_t composite_lvn = 0;
    std::string vwap_per_bin_json = "{}";
};

class PatternDetector {
  public:
    static constexpr std::uint64_t kInitialBalanceNs = 1800000000000ULL;  // 30 minutes
    static constexpr std::size_t kInitialBalanceTrades = 4096;
    static constexpr std::size_t kPivots = 20;
    static constexpr std::uint64_t kUpsertMemoryNs = 10000000000ULL;  // 10 seconds
    static constexpr std::int64_t kLargeOrderSize = 50000;

    PatternDetector() = default;

    // Every trade of the instrument; `cumulative_delta` includes this trade. The aggressor and
    // the two classified quantities are accepted for the caller's convenience and not used.
    void on_trade(std::int64_t price, std::int64_t size, Side aggressor,
                  std::uint64_t ts_exchange_ns, std::int64_t cumulative_delta, std::int64_t buy_qty,
                  std::int64_t sell_qty);
    // Every book update of the instrument, after the book itself changed; `now_ns` is the
    // system clock (0 when it could not be read). A size below 1 means the level is gone.
    void on_book_update(Side side, std::int64_t price, std::int64_t size, std::uint64_t now_ns);

    // Evaluates every pattern against the instrument's current book (empty sides when it has
    // none); `now_ns` is the system clock for the delta clock (0 when it could not be read).
    PatternSnapshot snapshot(BookSides book, std::uint64_t now_ns) const;

    // Bytes held by the detector and its containers (for memory accounting).
    std::size_t storage_bytes() const noexcept;

    // Read-only state for tests and diagnostics.
    std::uint32_t repeat_count() const noexcept { return repeat_count_; }
    std::size_t pivot_count() const noexcept { return pivots_.size(); }
    std::size_t initial_balance_trades() const noexcept { return initial_balance_.count(); }
    // Live recent upserts as kept (exact below six, see RecentUpserts).
    std::size_t recent_upserts() const noexcept { return recent_upserts_.size(); }
    std::size_t large_orders(Side side) const noexcept {
        return large_orders_[side == Side::Bid ? 0 : 1].size();
    }
    const PatternLevels& levels() const noexcept { return levels_; }
    const TradedVolumeMap& session_profile() const noexcept { return profile_; }

  private:
    // A trade price beyond the newest pivot, with the delta and size of the trade that made it.
    struct Pivot {
        std::int64_t price = 0;
        std::int64_t cumulative_delta = 0;
        std::int64_t size = 0;
    };

    void day_type(PatternSnapshot& out) const noexcept;
    bool flip() const;

    // Highest and lowest price of the newest 4096 initial-balance trades (only the extremes of
    // those trades are ever read).
    SlidingExtremes initial_balance_{kInitialBalanceTrades};

    BoundedHistory<Pivot> pivots_{kPivots};
    TimedEntries large_orders_[2];  // bid side, ask side
    RecentUpserts recent_upserts_;
    PatternLevels levels_;
    // The session and composite profiles receive the same trades, are never reset and shed the
    // same prices, so one map serves as both.
    TradedVolumeMap profile_;

    std::int64_t last_price_ = 0;
    std::int64_t cumulative_delta_ = 0;
    std::uint64_t first_trade_ns_ = 0;
    std::uint64_t clock_ns_ = 0;
    std::int64_t clock_delta_ = 0;
    std::int64_t session_high_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t session_low_ = std::numeric_limits<std::int64_t>::max();
    std::uint32_t repeat_count_ = 0;
};

}  // namespace qx
