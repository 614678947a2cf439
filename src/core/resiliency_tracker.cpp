/*
 * Keeps only the newest trade's depth sample: on_trade_pre starts a fresh one, on_book_after_trade
 * fills its post-trade depths once and advances its latest time, and both readings extrapolate
 * from it through recovery_of.
 */
#include "core/resiliency_tracker.h"

#include <algorithm>

#include "core/spread_bps.h"
#include "support/saturating.h"

namespace qx {
namespace {

constexpr double kRecoveredShare = 0.95;

// The recovery time of one sample, or none when the conditions for measuring it do not hold.
std::optional<double> recovery_of(const ResiliencySample& s) noexcept {
    // With no pre-trade depth on either side there is nothing to recover.
    if (s.pre_bid_depth == 0 && s.pre_ask_depth == 0) {
        return std::nullopt;
    }
    // The first update sets both times equal, so a later update with a strictly greater time is
    // needed.
    if (s.first_post_ts_ns == 0 || s.latest_ts_ns <= s.first_post_ts_ns) {
        return std::nullopt;
    }
    const std::int64_t pre_depth = sat_add(s.pre_bid_depth, s.pre_ask_depth);
    const std::int64_t post_depth = sat_add(s.post_bid_depth, s.post_ask_depth);
    const double pre = static_cast<double>(pre_depth);
    const double post = static_cast<double>(post_depth);
    // Returns nothing once post-trade depth is back at 95 % of pre-trade depth, or when the
    // pre-trade sides sum to 0.
    if (pre_depth == 0 || !(post < kRecoveredShare * pre)) {
        return std::nullopt;
    }
    const double elapsed_ms = static_cast<double>(s.latest_ts_ns - s.first_post_ts_ns) / 1e6;
    // Rate is the depth gap per millisecond, with elapsed time floored at 1 ms: pre 1000, post 600
    // after 4 ms gives 100 per ms, 350 still missing, so 4 + 3.5 = 7.5 ms.
    const double rate =
        static_cast<double>(sat_abs_diff(post_depth, pre_depth)) / std::max(elapsed_ms, 1.0);
    if (rate > 0.0) {
        return elapsed_ms + (kRecoveredShare * pre - post) / rate;
    }
    // A zero rate would make the extrapolation divide by zero, so only the elapsed time is
    // returned.
    return elapsed_ms;
}

}  // namespace

void ResiliencyTracker::on_trade_pre(std::int64_t bid_depth, std::int64_t ask_depth) noexcept {
    if (window_ == 0) {
        return;
    }
    ResiliencySample sample;
    sample.pre_bid_depth = bid_depth;
    sample.pre_ask_depth = ask_depth;
    // Replacing the sample resets first_post_ts_ns to 0, so the next book update records fresh
    // post-trade depths.
    latest_ = sample;
    // The count only feeds size() and has_samples(); no reading uses it.
    if (count_ < window_) {
        ++count_;
    }
}

void ResiliencyTracker::on_book_after_trade(std::int64_t total_bid, std::int64_t total_ask,
                                            std::uint64_t ts_exchange_ns) noexcept {
    if (!latest_) {
        return;
    }
    ResiliencySample& s = *latest_;
    // Timestamp 0 doubles as "no update yet", so an update stamped 0 leaves the next one free to
    // record depths.
    if (s.first_post_ts_ns == 0) {
        s.post_bid_depth = total_bid;
        s.post_ask_depth = total_ask;
        s.first_post_ts_ns = ts_exchange_ns;
    }
    s.latest_ts_ns = ts_exchange_ns;
}

double ResiliencyTracker::recovery_time_ms() const noexcept {
    if (!latest_) {
        return 0.0;
    }
    return recovery_of(*latest_).value_or(0.0);
}

std::optional<double> ResiliencyTracker::latest_depth_elasticity() const noexcept {
    if (!latest_) {
        return std::nullopt;
    }
    const std::optional<double> recovery = recovery_of(*latest_);
    // Pre depth 1000 with a 7.5 ms recovery gives about 133 per ms.
    if (!recovery || *recovery <= 0.0) {
        return std::nullopt;
    }
    const double pre = static_cast<double>(sat_add(latest_->pre_bid_depth, latest_->pre_ask_depth));
    return pre / *recovery;
}

ResiliencySnapshot ResiliencyTracker::snapshot() const noexcept {
    // A missing elasticity reads as 0.
    return ResiliencySnapshot{recovery_time_ms(), latest_depth_elasticity().value_or(0.0)};
}

}  // namespace qx
