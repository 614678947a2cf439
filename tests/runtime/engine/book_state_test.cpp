/*
 * Tests BookState, which keeps bid and ask levels keyed by level index and orders each side by
 * that index rather than by price. on_book either upserts or deletes a level, and it always
 * records the update's sequence and timestamps, even when a delete finds nothing to remove.
 * snapshot and format_book_snapshot read back the same levels and stamps, and format_book_snapshot
 * renders them as JSON. sides() is handed to compute_weighted_average_price. A randomised run
 * checks that the running side totals stay equal to a wrapping sum over the stored levels.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "core/book_analytics.h"
#include "runtime/engine/book_state.h"

namespace qx {
namespace {

// Every update uses the same symbol, and its timestamps are derived from seq: seq 5 gives
// ts_exchange_ns 50 and ts_recv_ns 51. This lets the tests see which update last set the stamps.
BookUpdate update(Side side, std::uint16_t level, std::int64_t price, std::int64_t size,
                  BookAction action = BookAction::Upsert, std::uint64_t seq = 0) {
    BookUpdate u;
    u.symbol = {"X", "Y"};
    u.side = side;
    u.level = level;
    u.price = price;
    u.size = size;
    u.action = action;
    u.sequence = seq;
    u.ts_exchange_ns = seq * 10;
    u.ts_recv_ns = seq * 10 + 1;
    return u;
}

TEST(BookState, KeyedByLevelIndexInAscendingOrder) {
    BookState book;
    book.on_book(update(Side::Bid, 2, 98, 7, BookAction::Upsert, 1));
    book.on_book(update(Side::Bid, 0, 100, 5, BookAction::Upsert, 2));
    book.on_book(update(Side::Ask, 0, 101, 0, BookAction::Upsert, 3));  // size 0 is stored
    EXPECT_EQ(book.best_bid(), 100);
    EXPECT_EQ(book.best_ask(), 101);
    ASSERT_EQ(book.bids().size(), 2u);
    EXPECT_EQ(book.bids()[0], (BookLevel{0, 100, 5}));
    EXPECT_EQ(book.bids()[1], (BookLevel{2, 98, 7}));

    book.on_book(update(Side::Bid, 0, 99, 9, BookAction::Upsert, 4));  // replace
    EXPECT_EQ(book.bids()[0], (BookLevel{0, 99, 9}));

    // A delete of a missing level still moves the sequence and timestamps.
    book.on_book(update(Side::Ask, 5, 0, 0, BookAction::Delete, 5));
    EXPECT_EQ(book.asks().size(), 1u);
    EXPECT_EQ(book.last_sequence(), 5u);
    EXPECT_EQ(book.ts_exchange_ns(), 50u);
    EXPECT_EQ(book.ts_recv_ns(), 51u);

    book.on_book(update(Side::Bid, 0, 0, 0, BookAction::Delete, 6));
    // Level 2 at price 98 becomes best once level 0 is deleted. The best bid is picked by index,
    // not by the highest price.
    EXPECT_EQ(book.best_bid(), 98) << "the lowest remaining index is the best bid";

    const BookSnapshot snap = book.snapshot({"X", "Y"});
    EXPECT_EQ(snap.bids, book.bids());
    EXPECT_EQ(snap.last_sequence, 6u);
}

TEST(BookState, SnapshotJson) {
    BookState book;
    EXPECT_EQ(
        format_book_snapshot({"X", "Y"}, book),
        R"({"venue":"X","symbol":"Y","bids":[],"asks":[],"last_sequence":0,"ts_exchange_ns":0,"ts_recv_ns":0})");
    BookUpdate u = update(Side::Bid, 0, 100, 5, BookAction::Upsert, 7);
    u.ts_exchange_ns = 1;
    u.ts_recv_ns = 2;
    book.on_book(u);
    EXPECT_EQ(
        format_book_snapshot({"X", "Y"}, book),
        R"({"venue":"X","symbol":"Y","bids":[{"level":0,"price":100,"size":5}],"asks":[],"last_sequence":7,"ts_exchange_ns":1,"ts_recv_ns":2})");
    // This update keeps the default seq of 0, so last_sequence falls back to 0 and ts_recv_ns
    // becomes 1. The book stores the latest update's values, not the largest ones seen.
    book.on_book(update(Side::Bid, 3, 97, -1));
    book.on_book(update(Side::Ask, 1, 102, 4));
    EXPECT_EQ(
        format_book_snapshot({"V\"\\", "S\f"}, book),
        R"({"venue":"V\"\\","symbol":"S\u000c","bids":[{"level":0,"price":100,"size":5},{"level":3,"price":97,"size":-1}],"asks":[{"level":1,"price":102,"size":4}],"last_sequence":0,"ts_exchange_ns":0,"ts_recv_ns":1})");
}

TEST(BookState, SidesFeedTheBookComputations) {
    BookState book;
    book.on_book(update(Side::Ask, 0, 100, 4));
    book.on_book(update(Side::Ask, 1, 101, 10));
    // The asks hold 4 + 10 = 14 units in all. A request for 10 gives 100, while a request for 20
    // gives no value.
    EXPECT_EQ(compute_weighted_average_price(book.sides(), 10), 100);
    EXPECT_FALSE(compute_weighted_average_price(book.sides(), 20));
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

// The running side totals equal a fresh wrapping sum over the levels after any sequence of
// upserts, replacements and deletes, including sizes near the 64-bit limits.
TEST(BookState, RunningTotalsMatchASumOverTheLevels) {
    // A fixed seed makes the 5000 steps the same on every run, so a failing index reported by the
    // asserts can be replayed.
    std::mt19937_64 rng(7);
    const std::int64_t sizes[] = {0, 1, -5, 100, INT64_MAX, INT64_MIN, INT64_MAX - 3};
    BookState book;
    // The sum runs in unsigned 64-bit, so overflow wraps with defined results, and is then cast
    // back. This is the wrapping sum that edge sizes such as INT64_MAX plus INT64_MAX need.
    auto sum = [](const std::vector<BookLevel>& side) {
        std::uint64_t total = 0;
        for (const BookLevel& l : side) {
            total += static_cast<std::uint64_t>(l.size);
        }
        return static_cast<std::int64_t>(total);
    };
    for (int i = 0; i < 5000; ++i) {
        const Side side = rng() % 2 == 0 ? Side::Bid : Side::Ask;
        const auto action = rng() % 4 == 0 ? BookAction::Delete : BookAction::Upsert;
        const auto level = static_cast<std::uint16_t>(rng() % 12);
        // One draw in three takes an edge size from the table, and the rest take a small size in
        // 0..999.
        const std::int64_t size = rng() % 3 == 0 ? sizes[rng() % std::size(sizes)]
                                                 : static_cast<std::int64_t>(rng() % 1000);
        book.on_book(update(side, level, 100 + level, size, action));
        ASSERT_EQ(book.total_bid_size(), sum(book.bids())) << i;
        ASSERT_EQ(book.total_ask_size(), sum(book.asks())) << i;
    }
}

}  // namespace
}  // namespace qx
