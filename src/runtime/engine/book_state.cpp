/*
 * Applies book updates to two level arrays sorted by level index and writes the book out as JSON.
 * on_book binary-searches one side by level, then deletes, replaces or inserts the level while
 * keeping that side's running size total with wrapping arithmetic. It then copies the update's
 * sequence and timestamps. snapshot copies both sides into a BookSnapshot;
 * append_book_snapshot_json writes the same data onto a caller's string, and format_book_snapshot
 * sizes a fresh string for it.
 */
#include "runtime/engine/book_state.h"

#include <algorithm>

#include "support/json_writer.h"
#include "support/wrapping.h"

namespace qx {

void BookState::on_book(const BookUpdate& update) {
    const bool bid = update.side == Side::Bid;
    std::vector<BookLevel>& side = bid ? bids_ : asks_;
    std::int64_t& total = bid ? bid_total_ : ask_total_;
    // The iterator is either the existing level or the place to insert a new one, which keeps the
    // side sorted. Example: levels 0,1,3 and an update for level 2 give the iterator at 3, and
    // inserting there gives 0,1,2,3.
    const auto it =
        std::lower_bound(side.begin(), side.end(), update.level,
                         [](const BookLevel& l, std::uint16_t level) { return l.level < level; });
    const bool found = it != side.end() && it->level == update.level;
    // Deleting a level that is absent changes only the sequence and timestamps below.
    if (update.action == BookAction::Delete) {
        if (found) {
            total = wrapping_sub(total, it->size);
            side.erase(it);
        }
    } else if (found) {
        // The old size is taken out of the total before the new one is added. Example: total 10,
        // level size 4, new size 6 give 12.
        total = wrapping_add(wrapping_sub(total, it->size), update.size);
        it->price = update.price;
        it->size = update.size;
    } else {
        total = wrapping_add(total, update.size);
        side.insert(it, BookLevel{update.level, update.price, update.size});
    }
    // Taken unconditionally, so an older sequence number still overwrites a newer one.
    last_sequence_ = update.sequence;
    ts_exchange_ns_ = update.ts_exchange_ns;
    ts_recv_ns_ = update.ts_recv_ns;
}

BookSnapshot BookState::snapshot(const SymbolId& symbol) const {
    return BookSnapshot{symbol, bids_, asks_, last_sequence_, ts_exchange_ns_, ts_recv_ns_};
}

namespace {

void write_levels(JsonWriter& w, const std::vector<BookLevel>& levels) {
    w.begin_array();
    for (const BookLevel& l : levels) {
        w.begin_object();
        w.key("level").u64(l.level);
        w.key("price").i64(l.price);
        w.key("size").i64(l.size);
        w.end_object();
    }
    w.end_array();
}

}  // namespace

void append_book_snapshot_json(std::string& out, SymbolView symbol, const BookState& book) {
    JsonWriter w(out);
    w.begin_object();
    w.key("venue").string(symbol.venue);
    w.key("symbol").string(symbol.symbol);
    w.key("bids");
    write_levels(w, book.bids());
    w.key("asks");
    write_levels(w, book.asks());
    w.key("last_sequence").u64(book.last_sequence());
    w.key("ts_exchange_ns").u64(book.ts_exchange_ns());
    w.key("ts_recv_ns").u64(book.ts_recv_ns());
    w.end_object();
}

std::string format_book_snapshot(SymbolView symbol, const BookState& book) {
    std::string out;
    // Estimate: 128 bytes for the fixed fields plus 48 per level.
    out.reserve(128 + 48 * (book.bids().size() + book.asks().size()));
    append_book_snapshot_json(out, symbol, book);
    return out;
}

}  // namespace qx
