// The log of an instrument's book updates, from which arrival and cancellation rates are read.
//
// Every book update is recorded (size, exchange timestamp, side, action), oldest first, up to
// the tracker's capacity; a full log drops its oldest record, a capacity of 0 records nothing.
// Rates look back over a window of exchange time ending at the newest record: walking from the
// newest record towards older ones while a record is stamped at or after
// max(newest timestamp - window, 0).
//
// The trade path reads the bid-side rates on every trade, so `bid_rates` answers without the
// walk: each record carries the running counts of bid cancels and bid arrivals up to itself,
// and a SuffixMinimaIndex finds where the walk would stop (timestamps need not increase).
// `analytics` is a query and walks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"
#include "core/market_data.h"
#include "core/suffix_minima_index.h"

namespace qx {

// One recorded book update.
struct BookEventRecord {
    std::int64_t size = 0;
    std::uint64_t ts_exchange_ns = 0;
    Side side = Side::Bid;
    BookAction action = BookAction::Upsert;

    friend bool operator==(const BookEventRecord&, const BookEventRecord&) = default;
};

// Event rates per second of window and event volumes over one look-back window.
struct BookEventAnalytics {
    double bid_arrival_rate = 0.0;
    double ask_arrival_rate = 0.0;
    double bid_cancel_rate = 0.0;
    double ask_cancel_rate = 0.0;
    double change_intensity = 0.0;
    std::int64_t bid_event_volume = 0;
    std::int64_t ask_event_volume = 0;

    friend bool operator==(const BookEventAnalytics&, const BookEventAnalytics&) = default;
};

// Bid-side cancellation (Delete) and arrival (Upsert) rates per second of window.
struct BidRates {
    double cancel_rate = 0.0;
    double arrival_rate = 0.0;

    friend bool operator==(const BidRates&, const BidRates&) = default;
};

class BookEventTracker {
  public:
    // Capacities of 2^31 records and more are held to 2^31 - 1 (the running counts and record
    // numbers are kept modulo 2^31 and 2^32; no machine holds that many records anyway).
    explicit BookEventTracker(std::size_t capacity);

    void on_book_update(Side side, BookAction action, std::int64_t size,
                        std::uint64_t ts_exchange_ns);

    // Rates, counts and volumes over the records within `window_ns` of the newest one. Rates
    // are 0 for a window of 0; everything is 0 for an empty log. Event volumes are the exact
    // sums clamped to the signed 64-bit range.
    BookEventAnalytics analytics(std::uint64_t window_ns) const;

    // The bid cancel and arrival rates over the records within `window_ns` of the newest one:
    // the same walk as `analytics`, in O(log) of the distance the window start moved since the
    // previous call. Both 0 when `window_ns` is 0 or the log is empty. Not safe to call from
    // two threads at once (the search keeps a hint).
    BidRates bid_rates(std::uint64_t window_ns) const;

    std::size_t size() const noexcept { return history_.size(); }
    std::size_t capacity() const noexcept { return history_.window(); }
    // The i-th record from the oldest, i < size().
    BookEventRecord record(std::size_t i) const noexcept;
    // Bytes of storage held (memory accounting).
    std::size_t storage_bytes() const noexcept;

  private:
    // A record with the running counts of bid cancels and bid arrivals up to and including it,
    // modulo 2^31 (a window never holds that many records, so differences are exact).
    struct Stored {
        std::int64_t size;
        std::uint64_t ts_exchange_ns;
        std::uint32_t bid_cancels_through : 31;
        std::uint32_t is_ask : 1;
        std::uint32_t bid_arrivals_through : 31;
        std::uint32_t is_delete : 1;
    };

    std::uint64_t ts_of(std::uint32_t record) const noexcept {
        return history_[static_cast<std::uint32_t>(record - first_record_)].ts_exchange_ns;
    }

    BoundedHistory<Stored> history_;
    SuffixMinimaIndex index_;
    std::uint32_t first_record_ = 0;  // record number of history_[0]
    std::uint32_t bid_cancels_ = 0;   // running counts up to the newest record, modulo 2^31
    std::uint32_t bid_arrivals_ = 0;
    // Running counts just before history_[0] (those of the last dropped record).
    std::uint32_t bid_cancels_before_ = 0;
    std::uint32_t bid_arrivals_before_ = 0;
};

}  // namespace qx
