// How fast book depth recovers after a trade: each trade records the depth it met, the book
// updates after it record the depth they leave and when, and the reading extrapolates the time
// the book needs to regain 95 % of the pre-trade depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qx {

struct ResiliencySample {
    std::int64_t pre_bid_depth = 0;
    std::int64_t pre_ask_depth = 0;
    std::uint64_t first_post_ts_ns = 0;  // first book update after the trade; 0 = none yet
    std::int64_t post_bid_depth = 0;
    std::int64_t post_ask_depth = 0;
    std::uint64_t latest_ts_ns = 0;  // latest book update after the trade; 0 = none yet
};

struct ResiliencySnapshot {
    double recovery_time_ms = 0.0;
    double depth_elasticity = 0.0;  // 0 when there is none

    friend bool operator==(const ResiliencySnapshot&, const ResiliencySnapshot&) = default;
};

// Every reading looks at the newest trade's sample only, so the tracker keeps that one sample
// and counts the trades its window would hold; older samples could never be read again.
class ResiliencyTracker {
  public:
    explicit ResiliencyTracker(std::size_t window) : window_(window) {}

    // A trade met the book with these total bid and ask sizes. Ignored with a window of 0.
    void on_trade_pre(std::int64_t bid_depth, std::int64_t ask_depth) noexcept;

    bool has_samples() const noexcept { return count_ != 0; }
    // Samples the window holds: min(trades seen, window).
    std::size_t size() const noexcept { return count_; }

    // A book update after the newest trade left these totals at `ts_exchange_ns`. The first
    // such update (timestamp still 0) records the depths and its time; every one records its
    // time as the latest. Does nothing before the first trade.
    void on_book_after_trade(std::int64_t total_bid, std::int64_t total_ask,
                             std::uint64_t ts_exchange_ns) noexcept;

    const std::optional<ResiliencySample>& latest() const noexcept { return latest_; }

    // Extrapolated milliseconds for the newest trade's book to regain 95 % of its pre-trade
    // depth; 0 unless the depth is still below that level after a measurable time.
    double recovery_time_ms() const noexcept;
    // Pre-trade depth per millisecond of recovery, under the same conditions.
    std::optional<double> latest_depth_elasticity() const noexcept;
    ResiliencySnapshot snapshot() const noexcept;

  private:
    std::size_t window_ = 0;
    std::size_t count_ = 0;
    std::optional<ResiliencySample> latest_;
};

}  // namespace qx
