#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "core/book_event_tracker.h"

namespace qx {
namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The straightforward reading: keep the records in a bounded deque and walk from the newest.
struct ReferenceLog {
    std::size_t capacity;
    std::deque<BookEventRecord> records;

    void push(const BookEventRecord& r) {
        if (capacity == 0) {
            return;
        }
        if (records.size() == capacity) {
            records.pop_front();
        }
        records.push_back(r);
    }

    // Calls f(record) for each record of the walk, newest first.
    template <typename F>
    void walk(std::uint64_t window_ns, F&& f) const {
        if (records.empty()) {
            return;
        }
        const std::uint64_t newest = records.back().ts_exchange_ns;
        const std::uint64_t cutoff = newest > window_ns ? newest - window_ns : 0;
        for (auto it = records.rbegin(); it != records.rend() && it->ts_exchange_ns >= cutoff;
             ++it) {
            f(*it);
        }
    }

    BidRates bid_rates(std::uint64_t window_ns) const {
        std::uint64_t cancels = 0;
        std::uint64_t arrivals = 0;
        walk(window_ns, [&](const BookEventRecord& r) {
            if (r.side == Side::Bid) {
                (r.action == BookAction::Delete ? cancels : arrivals) += 1;
            }
        });
        const double seconds = static_cast<double>(window_ns) / 1e9;
        if (records.empty() || seconds <= 0) {
            return {};
        }
        return {static_cast<double>(cancels) / seconds, static_cast<double>(arrivals) / seconds};
    }
};

void feed(BookEventTracker& t, ReferenceLog& ref, const BookEventRecord& r) {
    t.on_book_update(r.side, r.action, r.size, r.ts_exchange_ns);
    ref.push(r);
}

TEST(BookEventTracker, EmptyLogReadsZero) {
    const BookEventTracker t(8);
    EXPECT_EQ(t.analytics(kSecond), BookEventAnalytics{});
    EXPECT_EQ(t.bid_rates(kSecond), BidRates{});
}

TEST(BookEventTracker, CapacityZeroRecordsNothing) {
    BookEventTracker t(0);
    t.on_book_update(Side::Bid, BookAction::Upsert, 5, 100);
    EXPECT_EQ(t.size(), 0U);
    EXPECT_EQ(t.analytics(kSecond), BookEventAnalytics{});
    EXPECT_EQ(t.bid_rates(kSecond), BidRates{});
}

TEST(BookEventTracker, WindowKeepsRecordsFromNewestMinusWindow) {
    // Bid upserts at 0.2 s, 0.5 s and 1.1 s: a one-second window starts at 0.1 s.
    BookEventTracker t(16);
    for (std::uint64_t ts : {200'000'000ULL, 500'000'000ULL, 1'100'000'000ULL}) {
        t.on_book_update(Side::Bid, BookAction::Upsert, 10, ts);
    }
    const BookEventAnalytics a = t.analytics(kSecond);
    EXPECT_EQ(a.bid_arrival_rate, 3.0);
    EXPECT_EQ(a.change_intensity, 3.0);
    EXPECT_EQ(a.bid_event_volume, 30);
    EXPECT_EQ(t.bid_rates(kSecond), (BidRates{0.0, 3.0}));
    // Half a second starts at 0.6 s: only the newest record; rates per second double.
    EXPECT_EQ(t.analytics(kSecond / 2).bid_arrival_rate, 2.0);
    EXPECT_EQ(t.bid_rates(kSecond / 2), (BidRates{0.0, 2.0}));
}

TEST(BookEventTracker, CountsEachSideAndAction) {
    BookEventTracker t(16);
    t.on_book_update(Side::Bid, BookAction::Upsert, 1, 10);
    t.on_book_update(Side::Bid, BookAction::Delete, 2, 20);
    t.on_book_update(Side::Bid, BookAction::Delete, 4, 30);
    t.on_book_update(Side::Ask, BookAction::Upsert, 8, 40);
    t.on_book_update(Side::Ask, BookAction::Upsert, 16, 50);
    t.on_book_update(Side::Ask, BookAction::Upsert, 32, 60);
    t.on_book_update(Side::Ask, BookAction::Delete, 64, 70);
    const BookEventAnalytics a = t.analytics(kSecond / 2);  // everything, over half a second
    EXPECT_EQ(a, (BookEventAnalytics{2.0, 6.0, 4.0, 2.0, 14.0, 7, 120}));
    // Ask events are not bid churn.
    EXPECT_EQ(t.bid_rates(kSecond / 2), (BidRates{4.0, 2.0}));
}

TEST(BookEventTracker, ZeroWindowKeepsNewestStampButRatesAreZero) {
    BookEventTracker t(16);
    t.on_book_update(Side::Bid, BookAction::Upsert, 1, 99);
    t.on_book_update(Side::Ask, BookAction::Upsert, 2, 100);
    t.on_book_update(Side::Bid, BookAction::Delete, 4, 100);
    const BookEventAnalytics a = t.analytics(0);
    EXPECT_EQ(a, (BookEventAnalytics{0, 0, 0, 0, 0, 4, 2}));
    EXPECT_EQ(t.bid_rates(0), BidRates{});
}

TEST(BookEventTracker, FullLogDropsOldest) {
    BookEventTracker t(2);
    t.on_book_update(Side::Bid, BookAction::Delete, 1, 10);
    t.on_book_update(Side::Bid, BookAction::Upsert, 2, 20);
    t.on_book_update(Side::Bid, BookAction::Upsert, 4, 30);
    ASSERT_EQ(t.size(), 2U);
    EXPECT_EQ(t.record(0), (BookEventRecord{2, 20, Side::Bid, BookAction::Upsert}));
    EXPECT_EQ(t.analytics(kU64Max).bid_event_volume, 6);
    // A huge window walks every held record: the dropped cancel is gone.
    const double seconds = static_cast<double>(kU64Max) / 1e9;
    EXPECT_EQ(t.bid_rates(kU64Max), (BidRates{0.0, 2.0 / seconds}));
}

TEST(BookEventTracker, WalkStopsAtFirstOlderRecordEvenIfEarlierOnesAreNewer) {
    // Timestamps as a host may send them: the walk stops at the first record (from the newest)
    // stamped before the window, whatever comes before it.
    struct Case {
        const char* name;
        std::vector<std::uint64_t> stamps;  // all bid upserts, oldest first
        std::uint64_t window_ns;
        double arrivals;  // records walked
    };
    const std::vector<Case> cases = {
        {"old record hides newer ones", {1150, 5, 1100, 1200}, 150, 2},
        {"newer stamps before the newest are walked", {5, 3000, 2000, 1000}, 950, 3},
        {"stamp equal to the window start is walked", {100, 150, 200}, 50, 2},
        {"window reaching before zero walks all", {7, 3, 9}, 10, 3},
        {"only the newest", {500, 10, 400}, 1, 1},
    };
    for (const Case& c : cases) {
        BookEventTracker t(64);
        for (std::uint64_t ts : c.stamps) {
            t.on_book_update(Side::Bid, BookAction::Upsert, 1, ts);
        }
        const double seconds = static_cast<double>(c.window_ns) / 1e9;
        EXPECT_EQ(t.bid_rates(c.window_ns).arrival_rate, c.arrivals / seconds) << c.name;
        EXPECT_EQ(t.analytics(c.window_ns).change_intensity, c.arrivals / seconds) << c.name;
    }
}

TEST(BookEventTracker, ExtremeValuesStayDefined) {
    BookEventTracker t(8);
    t.on_book_update(Side::Bid, BookAction::Upsert, kMax, kU64Max);
    t.on_book_update(Side::Bid, BookAction::Upsert, kMax, kU64Max);
    t.on_book_update(Side::Ask, BookAction::Delete, kMin, 0);
    t.on_book_update(Side::Ask, BookAction::Delete, kMin, kU64Max);
    const BookEventAnalytics all = t.analytics(kU64Max);
    EXPECT_EQ(all.bid_event_volume, kMax);  // exact sum clamped
    EXPECT_EQ(all.ask_event_volume, kMin);
    // The newest record is at the top of the clock: the window start does not wrap.
    const BookEventAnalytics recent = t.analytics(1);
    EXPECT_EQ(recent.ask_event_volume, kMin);
    EXPECT_EQ(recent.bid_event_volume, 0);
    EXPECT_EQ(t.bid_rates(1), BidRates{});
    EXPECT_EQ(t.bid_rates(kU64Max).arrival_rate, 2.0 / (static_cast<double>(kU64Max) / 1e9));
}

// The fast bid rates and the walked analytics equal the straightforward walk, record for
// record, over random non-monotone timestamps, logs that drop, and windows from 0 to the
// whole clock (queries alternate between windows so the search hint moves both ways).
TEST(BookEventTracker, MatchesStraightforwardWalkOnRandomStreams) {
    std::mt19937_64 rng(20240611);
    const std::vector<std::size_t> capacities = {1, 2, 3, 17, 256};
    const std::vector<std::uint64_t> fixed_windows = {0, 1, 40, 1000, kSecond, kU64Max};
    for (std::size_t capacity : capacities) {
        BookEventTracker t(capacity);
        ReferenceLog ref{capacity, {}};
        std::uint64_t clock = 1'000'000;
        for (int step = 0; step < 4000; ++step) {
            // Mostly forward in small steps, sometimes equal, sometimes far back or forward,
            // sometimes at the clock's ends.
            const std::uint64_t pick = rng() % 100;
            if (pick < 60) {
                clock += rng() % 50;
            } else if (pick < 80) {
                clock -= std::min<std::uint64_t>(clock, rng() % 400);
            } else if (pick < 95) {
                clock += rng() % 5000;
            } else if (pick < 97) {
                clock = 0;
            } else if (pick < 98) {
                clock = kU64Max - rng() % 3;
            } else {
                clock = 1'000'000;
            }
            const BookEventRecord r{static_cast<std::int64_t>(rng()), clock,
                                    rng() % 2 == 0 ? Side::Bid : Side::Ask,
                                    rng() % 3 == 0 ? BookAction::Delete : BookAction::Upsert};
            feed(t, ref, r);
            const std::uint64_t windows[] = {fixed_windows[rng() % fixed_windows.size()],
                                             rng() % 3000, 1000};
            for (std::uint64_t w : windows) {
                ASSERT_EQ(t.bid_rates(w), ref.bid_rates(w))
                    << "capacity " << capacity << " step " << step << " window " << w;
            }
            if (step % 7 == 0) {
                const std::uint64_t w = windows[rng() % 3];
                const BidRates rates = ref.bid_rates(w);
                const BookEventAnalytics a = t.analytics(w);
                ASSERT_EQ(a.bid_cancel_rate, rates.cancel_rate) << step;
                ASSERT_EQ(a.bid_arrival_rate, rates.arrival_rate) << step;
            }
        }
        ASSERT_EQ(t.size(), ref.records.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            ASSERT_EQ(t.record(i), ref.records[i]);
        }
    }
}

TEST(BookEventTracker, StorageGrowsWithTheData) {
    BookEventTracker t(65536);
    EXPECT_EQ(t.storage_bytes(), 0U);
    for (std::uint64_t i = 0; i < 100; ++i) {
        t.on_book_update(Side::Bid, BookAction::Upsert, 1, i);
    }
    EXPECT_LE(t.storage_bytes(), 4096U);
}

}  // namespace
}  // namespace qx
