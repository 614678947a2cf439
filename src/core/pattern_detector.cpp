/*
 * Detects order-flow and book patterns for one instrument. on_trade updates the session range,
 * initial-balance prices, volume profile, delta clock, price pivots and repeat count.
 * on_book_update maintains level state, large orders per side and recent upserts, expiring those
 * older than the upsert memory. snapshot changes no state; it reads all of this together with the
 * current book sides to derive each flag, the day type and the volume-profile statistics.
 */
#include "core/pattern_detector.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/volume_profile_stats.h"
#include "support/int128.h"
#include "support/saturating.h"

namespace qx {

namespace {

constexpr std::int64_t kDeltaClockStep = 1000;
constexpr std::int64_t kTailingSize = 10000;
constexpr std::int64_t kInitiationSize = 10000;
constexpr std::int64_t kAbsorptionVolume = 50000;
constexpr std::int64_t kFlipPriceDistance = 5;
constexpr std::uint64_t kLiquidityGap = 5;

// Taken in 128 bits so that negating the most negative 64-bit value stays exact.
Int128 abs128(Int128 x) noexcept {
    return x < 0 ? -x : x;
}

// Negating through uint64 yields 2^63 for the most negative input instead of overflowing.
std::uint64_t magnitude(std::int64_t x) noexcept {
    return x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

// max(a, b) / max(min(a, b), 1) in integer arithmetic; the divisor is at least 1.
std::int64_t size_ratio(std::int64_t a, std::int64_t b) noexcept {
    // Integer division truncates. So 799 vs 200 gives 3 and is not flagged as an imbalance, while
    // 800 vs 200 gives 4; a zero side counts as 1, so 500 vs 0 gives 500.
    return std::max(a, b) / std::max<std::int64_t>(std::min(a, b), 1);
}

// Level pairs at the same level number with one side more than three times the other, and
// whether the last run of same-direction imbalanced pairs is longer than two.
void imbalances(BookSides book, PatternSnapshot& out) {
    int streak = 0;
    int previous_direction = 0;
    for (const BookLevel& ask : book.asks) {
        // The binary search relies on bids ordered by ascending level. Ask levels with no bid at
        // the same level number are skipped.
        const auto bid = std::lower_bound(
            book.bids.begin(), book.bids.end(), ask.level,
            [](const BookLevel& l, std::uint16_t level) { return l.level < level; });
        if (bid == book.bids.end() || bid->level != ask.level) {
            continue;
        }
        const std::int64_t a = ask.size;
        const std::int64_t b = bid->size;
        if (size_ratio(a, b) <= 3) {
            continue;
        }
        out.imbalance_detected = true;
        // The direction is +1 when the ask side is larger and -1 when the bid side is. A change of
        // direction restarts the streak at 1, while skipped pairs do not break it; only the run in
        // progress at the end decides the stacked flag.
        const int direction = b < a ? 1 : -1;
        streak = direction == previous_direction ? streak + 1 : 1;
        previous_direction = direction;
    }
    out.stacked_imbalance_detected = streak > 2;
}

bool liquidity_gap(BookSides book) {
    if (book.bids.empty() || book.asks.empty()) {
        return false;
    }
    // Both sides' prices are merged and sorted, so every adjacent pair is tested regardless of
    // side, including across the spread.
    std::vector<std::int64_t> prices;
    prices.reserve(book.bids.size() + book.asks.size());
    for (const BookLevel& l : book.bids) {
        prices.push_back(l.price);
    }
    for (const BookLevel& l : book.asks) {
        prices.push_back(l.price);
    }
    std::sort(prices.begin(), prices.end());
    for (std::size_t i = 1; i < prices.size(); ++i) {
        // Ascending, so the unsigned difference is the exact distance.
        const std::uint64_t gap =
            static_cast<std::uint64_t>(prices[i]) - static_cast<std::uint64_t>(prices[i - 1]);
        if (gap > kLiquidityGap) {
            return true;
        }
    }
    return false;
}

}  // namespace

void PatternDetector::on_trade(std::int64_t price, std::int64_t size, Side /*aggressor*/,
                               std::uint64_t ts_exchange_ns, std::int64_t cumulative_delta,
                               std::int64_t /*buy_qty*/, std::int64_t /*sell_qty*/) {
    // A stored 0 means no first trade yet. A trade stamped 0 therefore leaves it unset, and the
    // next trade becomes the first.
    if (first_trade_ns_ == 0) {
        first_trade_ns_ = ts_exchange_ns;
    }
    session_high_ = std::max(session_high_, price);
    session_low_ = std::min(session_low_, price);

    // A timestamp earlier than the first trade counts as 0 elapsed, so such a trade joins the
    // initial balance.
    const std::uint64_t since_first =
        ts_exchange_ns > first_trade_ns_ ? ts_exchange_ns - first_trade_ns_ : 0;
    if (since_first <= kInitialBalanceNs) {
        initial_balance_.push(price);
    }

    profile_.add(price, size);

    // The delta clock restarts whenever the delta has moved more than 1000 since it last did.
    if (abs128(Int128(cumulative_delta) - clock_delta_) > kDeltaClockStep) {
        clock_ns_ = ts_exchange_ns;
        clock_delta_ = cumulative_delta;
    }
    cumulative_delta_ = cumulative_delta;

    // A trade that moves away from the previous price beyond the newest pivot becomes a pivot.
    const bool rising = price > last_price_ && (pivots_.empty() || price > pivots_.back().price);
    // A trade at the same price as the last one never makes a pivot.
    const bool falling = price < last_price_ && (pivots_.empty() || price < pivots_.back().price);
    if (rising || falling) {
        pivots_.push(Pivot{price, cumulative_delta, size});
    }

    // Counts consecutive trades at an unchanged price, saturating at the 32-bit maximum;
    // absorption needs more than two.
    if (price == last_price_) {
        if (repeat_count_ != std::numeric_limits<std::uint32_t>::max()) {
            ++repeat_count_;
        }
    } else {
        repeat_count_ = 0;
    }
    last_price_ = price;
}

void PatternDetector::on_book_update(Side side, std::int64_t price, std::int64_t size,
                                     std::uint64_t now_ns) {
    // A size of zero or below removes the level. Large orders are kept per side, index 0 for bids
    // and 1 for asks, which flip() relies on.
    if (size < 1) {
        levels_.remove(side, price);
    } else {
        levels_.upsert(side, price, size, now_ns);
        if (size > kLargeOrderSize) {
            large_orders_[side == Side::Bid ? 0 : 1].push(now_ns, price, size);
        }
        recent_upserts_.push(now_ns, price, size);
    }
    // Upserts are remembered while younger than 10 s; a removal moves the clock on as well.
    const std::uint64_t cutoff = now_ns > kUpsertMemoryNs ? now_ns - kUpsertMemoryNs : 0;
    large_orders_[0].expire(cutoff);
    large_orders_[1].expire(cutoff);
    recent_upserts_.expire(cutoff);
}

// A large bid and a large ask within 5 ticks of each other whose sizes differ by less than a
// factor of two. The asks are sorted by (price, size) so that each bid looks only at the asks of
// the (at most 11) prices in its reach, and at one candidate size per price: for positive sizes
// the ratio test holds exactly for ask sizes in (bid / 2, 2 x bid), so the smallest ask size
// above bid / 2 decides.
bool PatternDetector::flip() const {
    const TimedEntries& bids = large_orders_[0];
    const TimedEntries& asks = large_orders_[1];
    if (bids.empty() || asks.empty()) {
        return false;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> sorted;
    sorted.reserve(asks.size());
    asks.for_each([&](const TimedEntry& e) { sorted.emplace_back(e.price, e.size); });
    std::sort(sorted.begin(), sorted.end());
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    bool found = false;
    bids.for_each([&](const TimedEntry& bid) {
        // for_each cannot stop early, so after a match every later bid returns at once.
        if (found) {
            return;
        }
        const std::int64_t lowest = clamp_to_i64(Int128(bid.price) - kFlipPriceDistance);
        const std::int64_t highest = clamp_to_i64(Int128(bid.price) + kFlipPriceDistance);
        // For example, a bid of size 100 at price 50 searches asks priced 45 to 55, taking per
        // price the first size of at least 51. An ask of 150 gives 150 / 100 = 1, a flip; an ask
        // of 200 gives 2, no flip.
        const std::int64_t smallest_size = bid.size / 2 + 1;
        // Pairs compare by price, then size. (lowest, min) therefore finds the first ask priced at
        // or above lowest, and each loop step skips one price's whole run of sizes.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(lowest, kMin));
        while (it != sorted.end() && it->first <= highest) {
            const auto run_end =
                std::upper_bound(it, sorted.end(), std::make_pair(it->first, kMax));
            const auto candidate =
                std::lower_bound(it, run_end, std::make_pair(it->first, smallest_size));
            if (candidate != run_end && size_ratio(bid.size, candidate->second) < 2) {
                found = true;
                return;
            }
            it = run_end;
        }
    });
    return found;
}

void PatternDetector::day_type(PatternSnapshot& out) const noexcept {
    if (initial_balance_.empty()) {
        return;  // no day type: all flags false, score 0.5
    }
    const std::int64_t ib_high = initial_balance_.highest();
    const std::int64_t ib_low = initial_balance_.lowest();
    // A flat session or flat initial balance leaves the day type unset. This also keeps ib_range
    // above zero for the divisions below.
    if (!(session_low_ < session_high_) || !(ib_low < ib_high)) {
        return;
    }
    const Int128 session_range = Int128(session_high_) - session_low_;
    const Int128 ib_range = Int128(ib_high) - ib_low;
    const Int128 d = magnitude(cumulative_delta_);
    const std::int64_t last = last_price_;

    if (last >= ib_low && last <= ib_high) {
        out.range_day = true;
        out.trend_day = false;
    } else {
        const Int128 beyond = last > ib_high ? Int128(last) - ib_high : Int128(ib_low) - last;
        // ext is the distance beyond the initial balance as a share of its range. For example,
        // with an IB of 100–110, a last price of 117 gives 0.7, a trend day once |delta| exceeds
        // 10 / 2 = 5; a last price of 111 gives 0.1, under 0.2, so a range day.
        const double ext = static_cast<double>(beyond) / static_cast<double>(ib_range);
        if (ext > 0.5 && d > ib_range / 2) {
            out.trend_day = true;
            out.range_day = false;
        } else {
            out.trend_day = false;
            out.range_day = ext < 0.2;
        }
    }

    // A reversal needs a session range above three IB ranges, with the delta between the first and
    // newest pivot moving less than a quarter of the IB range. At two IB ranges or less, the flag
    // keeps its initial value.
    if (session_range > 2 * ib_range) {
        const Int128 pivot_delta_move = pivots_.empty()
                                            ? Int128(0)
                                            : abs128(Int128(pivots_.back().cumulative_delta) -
                                                     pivots_.front().cumulative_delta);
        out.reversal_day = session_range > 3 * ib_range && pivot_delta_move < ib_range / 4;
    }

    // The score weights delta share of the session range (capped at 1) by 0.4 and the range
    // multiple (capped at 5, scaled to 1) by 0.6. For example, delta 5 over range 20 with an IB
    // range of 10 gives 0.4 × 0.25 + 0.6 × 0.4 = 0.34.
    const double delta_share = std::min(
        static_cast<double>(d) / static_cast<double>(std::max<Int128>(session_range, 1)), 1.0);
    const double range_multiple = std::min(
        static_cast<double>(session_range) / static_cast<double>(std::max<Int128>(ib_range, 1)),
        5.0);
    out.session_type_score = std::min(1.0, 0.4 * delta_share + 0.6 * range_multiple / 5.0);
}

PatternSnapshot PatternDetector::snapshot(BookSides book, std::uint64_t now_ns) const {
    PatternSnapshot out;

    imbalances(book, out);

    // Absorption needs the price repeated on more than two consecutive trades, and some resting
    // book price whose profile volume exceeds kAbsorptionVolume.
    if (repeat_count_ > 2) {
        const auto heavily_traded = [&](const BookLevel& l) {
            const std::int64_t* volume = profile_.find(l.price);
            return volume != nullptr && *volume > kAbsorptionVolume;
        };
        out.absorption_detected = std::any_of(book.bids.begin(), book.bids.end(), heavily_traded) ||
                                  std::any_of(book.asks.begin(), book.asks.end(), heavily_traded);
    }

    const std::size_t pivots = pivots_.size();
    if (pivots >= 4) {
        // Exhaustion compares |cumulative delta| at the fourth-newest and newest pivots. For
        // example, 2000 then 900 fires, since 900 is below 1000.
        const std::uint64_t d_old = magnitude(pivots_[pivots - 4].cumulative_delta);
        const std::uint64_t d_new = magnitude(pivots_[pivots - 1].cumulative_delta);
        out.exhaustion_detected = d_old > 1000 && d_new < d_old / 2;
    }
    if (pivots >= 5) {
        // Initiation needs the newest pivot's size to exceed both three times the mean of the last
        // five pivot sizes and kInitiationSize. That mean must also be below the delta change
        // since the previous pivot.
        Int128 sum = 0;
        for (std::size_t i = pivots - 5; i < pivots; ++i) {
            sum += pivots_[i].size;
        }
        const Int128 m = sum / 5;
        const Int128 s = pivots_[pivots - 1].size;
        const Int128 before = pivots >= 2 ? pivots_[pivots - 2].cumulative_delta : 0;
        out.initiation_detected = s > 3 * m && s > kInitiationSize &&
                                  m < abs128(Int128(pivots_[pivots - 1].cumulative_delta) - before);
    }

    const RecentUpserts& recent = recent_upserts_;
    if (recent.size() >= 2) {
        // Tailing needs the entries at newest(0) and newest(1) to be within one price unit of each
        // other and both larger than kTailingSize.
        const TimedEntry& a = recent.newest(0);
        const TimedEntry& b = recent.newest(1);
        out.tailing_detected = abs128(Int128(a.price) - b.price) <= 1 && a.size > kTailingSize &&
                               b.size > kTailingSize;
    }

    out.iceberg_detected = levels_.any_refilled();
    out.spoofing_detected = levels_.any_spoof_candidate();
    out.flip_detected = flip();
    out.liquidity_gap_detected = liquidity_gap(book);

    if (recent.size() >= 4) {
        const std::int64_t p0 = recent.newest(0).price;
        const std::int64_t p1 = recent.newest(1).price;
        const std::int64_t p2 = recent.newest(2).price;
        const std::int64_t p3 = recent.newest(3).price;
        // A stop hunt reads newest(3) to newest(0) and looks for one turn followed by two steps
        // the other way. For example, prices 10, 8, 9, 11 fire.
        out.stop_hunt_detected = (p3 > p2 && p2 < p1 && p1 < p0) || (p3 < p2 && p2 > p1 && p1 > p0);
    }

    if (pivots >= 3) {
        const std::int64_t c0 = pivots_.front().cumulative_delta;
        const std::int64_t c1 = pivots_.back().cumulative_delta;
        const std::int64_t p0 = pivots_.front().price;
        const std::int64_t p1 = pivots_.back().price;
        // Hidden accumulation means delta rose from the first to the newest pivot while price did
        // not rise; hidden distribution is the mirror.
        out.hidden_accumulation = c1 > c0 && p0 >= p1;
        out.hidden_distribution = c1 < c0 && p1 >= p0;
    }

    if (recent.size() > 5) {
        // Trapped traders are read over the six newest upsert prices. They need a range of at
        // least 11, with q[0] and q[5] less than half that range apart, q[0], q[2] and q[4]
        // strictly monotonic, and q[0] and q[1] less than 3 apart.
        std::int64_t q[6];
        for (std::size_t i = 0; i < 6; ++i) {
            q[i] = recent.newest(i).price;
        }
        const Int128 range = Int128(*std::max_element(q, q + 6)) - *std::min_element(q, q + 6);
        const bool monotonic = (q[0] < q[2] && q[2] < q[4]) || (q[0] > q[2] && q[2] > q[4]);
        out.trapped_traders_detected = range >= 11 && 2 * abs128(Int128(q[5]) - q[0]) < range &&
                                       monotonic && abs128(Int128(q[1]) - q[0]) < 3;
    }

    // The clock age is reported only when both the clock and now_ns are non-zero and now_ns is not
    // earlier, so the subtraction never wraps.
    if (clock_ns_ != 0 && now_ns != 0 && now_ns >= clock_ns_) {
        out.delta_clock_ns = now_ns - clock_ns_;
    }

    day_type(out);

    if (!initial_balance_.empty()) {
        out.initial_balance_high = initial_balance_.highest();
        out.initial_balance_low = initial_balance_.lowest();
    }

    VolumeProfileStats stats = volume_profile_stats(profile_);
    out.volume_entropy = stats.entropy;
    out.volume_skew = stats.skew;
    out.hvn_count = stats.high_volume_nodes;
    out.lvn_count = stats.low_volume_nodes;
    // The composite node counts repeat the session's own counts. The JSON text is moved out of the
    // local stats rather than copied.
    out.composite_hvn = stats.high_volume_nodes;
    out.composite_lvn = stats.low_volume_nodes;
    out.vwap_per_bin_json = std::move(stats.top_prices_json);
    return out;
}

std::size_t PatternDetector::storage_bytes() const noexcept {
    // The object's own size plus the storage each of its containers reports.
    return sizeof(*this) + initial_balance_.storage_bytes() + pivots_.storage_bytes() +
           large_orders_[0].storage_bytes() + large_orders_[1].storage_bytes() +
           recent_upserts_.storage_bytes() + levels_.storage_bytes() + profile_.storage_bytes();
}

}  // namespace qx
