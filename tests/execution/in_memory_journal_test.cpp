// The compact in-memory journal gives back exactly the records appended, by index and in
// order: random records of every shape (identifiers from empty to full capacity, figures
// from zero to the extremes, time stamps running backwards as well as forwards, fields that
// repeat the previous record's and fields that do not), enough of them to span many groups
// and chunks.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "execution_test_support.h"

namespace qx::exec {
namespace {

using namespace qx_test;

class RecordMaker {
  public:
    explicit RecordMaker(std::uint64_t seed) : rng_(seed) {}

    JournalRecord next() {
        if (pick(4) == 0) {
            JournalCommand c;
            c.kind = static_cast<JournalCommandKind>(pick(3));
            c.client_order_id = maybe_repeat(client_);
            c.ts_ns = stamp();
            return c;
        }
        ExecutionEvent e;
        e.kind = static_cast<ExecutionType>(pick(16));  // codes outside the enumeration too
        e.status = static_cast<OrderStatus>(pick(16));
        e.reject_reason = static_cast<RiskRejectReason>(pick(16));
        e.client_order_id = maybe_repeat(client_);
        e.orig_client_order_id = maybe_repeat(orig_);
        e.venue_order_id = maybe_repeat(venue_order_);
        e.execution_id = maybe_repeat(execution_);
        e.account = maybe_repeat(account_);
        e.route = maybe_repeat(route_);
        e.symbol.venue = maybe_repeat(venue_);
        e.symbol.symbol = maybe_repeat(symbol_);
        e.text = maybe_repeat(text_);
        e.last_qty = figure();
        e.last_price = figure();
        e.cum_qty = figure();
        e.leaves_qty = figure();
        e.avg_price = figure();
        e.origin_ts_ns = pick(2) ? origin_ : (origin_ = stamp());
        e.ts_ns = stamp();
        return e;
    }

  private:
    std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

    // The previous value half of the time, else a new text of any length up to the capacity.
    template <std::size_t N>
    FixedAscii<N> maybe_repeat(FixedAscii<N>& last) {
        if (pick(2) == 0) {
            return last;
        }
        const std::size_t length = pick(4) == 0 ? N : pick(N + 1);
        std::string text(length, ' ');
        for (char& c : text) {
            c = static_cast<char>(pick(128));
        }
        last = *FixedAscii<N>::from_text(text);
        return last;
    }

    std::int64_t figure() {
        switch (pick(5)) {
            case 0:
                return 0;
            case 1:
                return std::numeric_limits<std::int64_t>::min();
            case 2:
                return std::numeric_limits<std::int64_t>::max();
            default:
                return static_cast<std::int64_t>(rng_()) >> pick(64);
        }
    }

    std::uint64_t stamp() {
        switch (pick(4)) {
            case 0:
                return rng_();
            case 1:
                return last_ts_ - pick(1000);  // earlier than the previous one
            default:
                return last_ts_ += pick(1'000'000);
        }
    }

    std::mt19937_64 rng_;
    ClientOrderId client_, orig_;
    VenueOrderId venue_order_;
    ExecutionId execution_;
    AccountId account_;
    RouteId route_;
    VenueCode venue_;
    SymbolCode symbol_;
    EventText text_;
    std::uint64_t last_ts_ = 1'700'000'000'000'000'000ULL;
    std::uint64_t origin_ = 0;
};

void append(InMemoryJournal& journal, const JournalRecord& record) {
    if (const auto* c = std::get_if<JournalCommand>(&record)) {
        ASSERT_TRUE(journal.record_command(c->kind, c->client_order_id, c->ts_ns));
    } else {
        ASSERT_TRUE(journal.record_event(std::get<ExecutionEvent>(record)));
    }
}

TEST(InMemoryJournal, GivesBackEveryRecordByIndexAndInOrder) {
    RecordMaker maker(20261213);
    std::vector<JournalRecord> appended;
    InMemoryJournal journal;
    for (int i = 0; i < 5000; ++i) {  // several hundred bytes each: many 64 KiB chunks
        appended.push_back(maker.next());
        append(journal, appended.back());
    }
    ASSERT_EQ(journal.size(), appended.size());
    for (std::size_t i = 0; i < appended.size(); ++i) {
        ASSERT_EQ(journal[i], appended[i]) << "record " << i;
    }
    std::size_t visited = 0;
    journal.for_each([&](const JournalRecord& r) {
        ASSERT_EQ(r, appended[visited]) << "record " << visited;
        ++visited;
    });
    EXPECT_EQ(visited, appended.size());
}

TEST(InMemoryJournal, AnOrdersEventsTakeAFewDozenBytes) {
    // The records of filled orders, as the engine journals them, fit far below their full
    // size: the chunks hold many orders each.
    SimEngine e({route()});
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(e.submit(limit_order("ord-" + std::to_string(i), 10, 100)));
    }
    ASSERT_EQ(e.journal->size(), 9000u);
    EXPECT_EQ(std::get<ExecutionEvent>((*e.journal)[8999]), e.out[1]);
    EXPECT_LT(e.journal->storage_bytes(), 3000u * 100) << "about 60 bytes per order";
}

}  // namespace
}  // namespace qx::exec
