/*
 * Records each book update in a bounded history. Each record also keeps the running counts of bid
 * cancels and bid arrivals, so bid_rates can subtract two counts instead of walking. A
 * SuffixMinimaIndex is told of each append and drop by record number and finds the record where
 * the walk would stop; ts_of maps a record number back into the history through first_record_.
 * on_book_update must keep first_record_, the saved counts before the log and the index in step
 * with the history dropping its oldest record.
 */
#include "core/book_event_tracker.h"

#include <algorithm>
#include <limits>

#include "support/int128.h"
#include "support/saturating.h"

namespace qx {
namespace {

// The running counts are 31-bit fields, so they are kept, and their differences masked, modulo
// 2^31.
constexpr std::uint32_t kCountMask = 0x7fffffffU;
constexpr std::size_t kMaxCapacity = kCountMask;

// Start of the look-back window: max(newest - window, 0) without wrapping.
std::uint64_t window_start(std::uint64_t newest_ts, std::uint64_t window_ns) noexcept {
    return newest_ts > window_ns ? newest_ts - window_ns : 0;
}

}  // namespace

BookEventTracker::BookEventTracker(std::size_t capacity)
    : history_(std::min(capacity, kMaxCapacity)) {}

void BookEventTracker::on_book_update(Side side, BookAction action, std::int64_t size,
                                      std::uint64_t ts_exchange_ns) {
    // With a capacity of 0, nothing is stored and the counts and index stay untouched.
    if (history_.window() == 0) {
        return;
    }
    // Fullness is read before the push because the push drops the oldest record. That record's
    // counts must be saved first, since they become the counts before the log.
    const bool full = history_.full();
    if (full) {
        const Stored& dropped = history_.oldest();
        bid_cancels_before_ = dropped.bid_cancels_through;
        bid_arrivals_before_ = dropped.bid_arrivals_through;
        // The index forgets the oldest record number before the push replaces that record.
        index_.on_drop_oldest(first_record_);
    }
    const bool is_delete = action == BookAction::Delete;
    if (side == Side::Bid) {
        if (is_delete) {
            bid_cancels_ = (bid_cancels_ + 1) & kCountMask;
        } else {
            bid_arrivals_ = (bid_arrivals_ + 1) & kCountMask;
        }
    }
    Stored stored{};
    stored.size = size;
    stored.ts_exchange_ns = ts_exchange_ns;
    stored.bid_cancels_through = bid_cancels_;
    stored.is_ask = side == Side::Ask ? 1U : 0U;
    stored.bid_arrivals_through = bid_arrivals_;
    stored.is_delete = is_delete ? 1U : 0U;
    history_.push(stored);
    if (full) {
        // Record numbers rise by one per update, so dropping a record advances the number of
        // history_[0]. Wrapping of uint32 is harmless because ts_of subtracts modulo 2^32.
        ++first_record_;
    }
    // For example, first_record_ 10 with 4 held records gives a newest record number of 13.
    const auto newest = static_cast<std::uint32_t>(first_record_ + history_.size() - 1);
    index_.on_append(newest, ts_exchange_ns, [this](std::uint32_t r) { return ts_of(r); });
}

BookEventAnalytics BookEventTracker::analytics(std::uint64_t window_ns) const {
    BookEventAnalytics out;
    if (history_.empty()) {
        return out;
    }
    const std::uint64_t start = window_start(history_.back().ts_exchange_ns, window_ns);
    std::uint64_t bid_arrivals = 0;
    std::uint64_t ask_arrivals = 0;
    std::uint64_t bid_cancels = 0;
    std::uint64_t ask_cancels = 0;
    Int128 bid_volume = 0;
    Int128 ask_volume = 0;
    for (std::size_t i = history_.size(); i-- > 0;) {
        const Stored& r = history_[i];
        // The walk stops at the first record stamped before the start, even when records further
        // back are stamped later; bid_rates reproduces this stop through the index.
        if (r.ts_exchange_ns < start) {
            break;
        }
        if (r.is_ask != 0) {
            (r.is_delete != 0 ? ask_cancels : ask_arrivals) += 1;
            ask_volume += r.size;
        } else {
            (r.is_delete != 0 ? bid_cancels : bid_arrivals) += 1;
            bid_volume += r.size;
        }
    }
    // For example, 6 bid arrivals in a 2,000,000,000 ns window give a rate of 3 per second.
    const double seconds = static_cast<double>(window_ns) / 1e9;
    if (seconds > 0) {
        const std::uint64_t all = bid_arrivals + ask_arrivals + bid_cancels + ask_cancels;
        out.bid_arrival_rate = static_cast<double>(bid_arrivals) / seconds;
        out.ask_arrival_rate = static_cast<double>(ask_arrivals) / seconds;
        out.bid_cancel_rate = static_cast<double>(bid_cancels) / seconds;
        out.ask_cancel_rate = static_cast<double>(ask_cancels) / seconds;
        out.change_intensity = static_cast<double>(all) / seconds;
    }
    out.bid_event_volume = clamp_to_i64(bid_volume);
    out.ask_event_volume = clamp_to_i64(ask_volume);
    return out;
}

BidRates BookEventTracker::bid_rates(std::uint64_t window_ns) const {
    if (window_ns == 0 || history_.empty()) {
        return {};
    }
    const Stored& newest = history_.back();
    const std::uint64_t start = window_start(newest.ts_exchange_ns, window_ns);
    // Counts before the first walked record: those of the record where the walk stops, or
    // those before the log when every record is walked (always so when the start is 0).
    std::uint32_t cancels_before = bid_cancels_before_;
    std::uint32_t arrivals_before = bid_arrivals_before_;
    // A start of 0 takes in every held record, so the counts before the log are already right
    // without a search.
    if (start != 0) {
        const auto stop = index_.newest_before(start, [this](std::uint32_t r) { return ts_of(r); });
        if (stop) {
            // Subtracting the number of history_[0] turns the stop's record number into an index
            // into the history.
            const Stored& s = history_[static_cast<std::uint32_t>(*stop - first_record_)];
            cancels_before = s.bid_cancels_through;
            arrivals_before = s.bid_arrivals_through;
        }
    }
    // Masking to 31 bits keeps the difference exact across wrapping of the counts. A newest count
    // of 2 and a count before of 2^31 - 3 give 5.
    const std::uint32_t cancels = (newest.bid_cancels_through - cancels_before) & kCountMask;
    const std::uint32_t arrivals = (newest.bid_arrivals_through - arrivals_before) & kCountMask;
    const double seconds = static_cast<double>(window_ns) / 1e9;
    return {static_cast<double>(cancels) / seconds, static_cast<double>(arrivals) / seconds};
}

BookEventRecord BookEventTracker::record(std::size_t i) const noexcept {
    const Stored& s = history_[i];
    return {s.size, s.ts_exchange_ns, s.is_ask != 0 ? Side::Ask : Side::Bid,
            s.is_delete != 0 ? BookAction::Delete : BookAction::Upsert};
}

std::size_t BookEventTracker::storage_bytes() const noexcept {
    return history_.storage_bytes() + index_.storage_bytes();
}

}  // namespace qx
