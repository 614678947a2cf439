/*
 * Keeps a session's running trade analytics: a candle, buy and sell volume, delta, notional, a
 * volume profile and a bounded list of recent trades. on_trade updates all of them and
 * reset_session clears them. VWAP, imbalance and average size are derived on request from the
 * running totals, while interval candles are rebuilt from the recent trades. Sums wrap and the
 * trade count saturates, and 128-bit results are clamped back to 64 bits.
 */
#include "core/analytics_accumulator.h"

#include <algorithm>
#include <limits>

#include "support/saturating.h"
#include "support/wrapping.h"

namespace qx {
namespace {

// Widening to 128 bits keeps price times size from overflowing before it is added to the notional.
__int128 product(std::int64_t price, std::int64_t size) noexcept {
    return static_cast<__int128>(price) * static_cast<__int128>(size);
}

}  // namespace

void AnalyticsAccumulator::on_trade(std::int64_t price, std::int64_t size, Side aggressor,
                                    std::uint64_t ts_exchange_ns) {
    last_price_ = price;

    // A zero trade count marks the session's first trade, which seeds open, high and low.
    if (trade_count_ == 0) {
        candle_.open = candle_.high = candle_.low = price;
        candle_.first_ts_exchange_ns = ts_exchange_ns;
    } else {
        candle_.high = std::max(candle_.high, price);
        candle_.low = std::min(candle_.low, price);
    }
    candle_.close = price;
    trade_count_ = sat_add(trade_count_, std::uint64_t{1});
    candle_.trade_count = trade_count_;
    candle_.last_ts_exchange_ns = ts_exchange_ns;

    notional_ = wrapping_add(notional_, product(price, size));
    recent_.push({price, size, ts_exchange_ns});
    profile_.add(price, size);

    std::int64_t signed_size;
    // An Ask aggressor counts as buying and adds to delta; any other side counts as selling and
    // subtracts.
    if (aggressor == Side::Ask) {
        buy_volume_ = wrapping_add(buy_volume_, size);
        signed_size = size;
    } else {
        sell_volume_ = wrapping_add(sell_volume_, size);
        signed_size = wrapping_neg(size);
    }
    delta_ = wrapping_add(delta_, signed_size);
    cumulative_delta_ = wrapping_add(cumulative_delta_, signed_size);

    ValueArea area;
    // The point of control and the value area keep their previous values when the profile yields
    // no area.
    if (profile_.value_area(area)) {
        point_of_control_ = area.point_of_control;
        value_area_low_ = area.low;
        value_area_high_ = area.high;
    }
}

void AnalyticsAccumulator::reset_session() noexcept {
    delta_ = cumulative_delta_ = 0;
    buy_volume_ = sell_volume_ = 0;
    last_price_ = 0;
    point_of_control_ = value_area_low_ = value_area_high_ = 0;
    notional_ = 0;
    trade_count_ = 0;
    candle_ = SessionCandle{};
    recent_.clear();
    profile_.clear();
}

IntervalCandle AnalyticsAccumulator::interval_candle_snapshot(
    std::uint64_t window_ns) const noexcept {
    IntervalCandle out;
    out.window_ns = window_ns;
    if (recent_.empty()) {
        return out;
    }
    const std::uint64_t end = recent_.newest().ts_exchange_ns;
    // The window ends at the newest trade's timestamp, and a window longer than that timestamp
    // starts at 0 instead of wrapping. With the newest trade at 5000 ns and a window of 2000,
    // trades stamped 3000 or later count.
    const std::uint64_t start = window_ns > end ? 0 : end - window_ns;
    __int128 notional = 0;
    recent_.for_each([&](const RecentTrade& t) {
        // Early trades are skipped one by one rather than ending the walk, so out-of-order
        // timestamps inside the window still count.
        if (t.ts_exchange_ns < start) {
            return;
        }
        if (out.trade_count == 0) {
            out.open = out.high = out.low = t.price;
            out.trade_count = 1;
            out.total_volume = t.size;
            out.first_ts_exchange_ns = t.ts_exchange_ns;
        } else {
            out.high = std::max(out.high, t.price);
            out.low = std::min(out.low, t.price);
            out.trade_count = sat_add(out.trade_count, std::uint64_t{1});
            out.total_volume = wrapping_add(out.total_volume, t.size);
        }
        out.close = t.price;
        out.last_ts_exchange_ns = t.ts_exchange_ns;
        notional = wrapping_add(notional, product(t.price, t.size));
    });
    // When the total volume is zero or negative, vwap stays 0, which avoids dividing by zero.
    if (out.total_volume > 0) {
        out.vwap = clamp_to_i64(notional / out.total_volume);
    }
    return out;
}

DerivedAnalytics AnalyticsAccumulator::derived_analytics() const noexcept {
    DerivedAnalytics out;
    out.total_volume = wrapping_add(buy_volume_, sell_volume_);
    out.trade_count = trade_count_;
    if (out.total_volume > 0) {
        out.vwap = clamp_to_i64(notional_ / out.total_volume);
        // Imbalance is in basis points: a delta of 300 over a total volume of 1000 gives 3000.
        out.imbalance_bps = clamp_to_i64(static_cast<__int128>(delta_) * 10000 / out.total_volume);
    }
    if (trade_count_ != 0) {
        // Integer division truncates: a volume of 1000 over 3 trades gives 333.
        out.average_trade_size = clamp_to_i64(static_cast<__int128>(out.total_volume) /
                                              static_cast<__int128>(trade_count_));
    }
    return out;
}

}  // namespace qx
