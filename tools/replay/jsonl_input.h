// Reading recorded market data from JSON-lines files.
//
// Two forms are read:
//  - a store directory: <root>/<venue>/<symbol>/trades.jsonl and book.jsonl, the rows of the
//    library's JSON-lines store (venue and symbol come from the directory names);
//  - a combined file (*.jsonl): every row carries "venue" and "symbol" besides the store row's
//    fields; a row with "aggressor" is a trade, a row with "side" a book update.
// Events of all files are merged into one stream ordered by receive time; events with equal
// receive times keep file order, book files before trade files of the same instrument.
#pragma once

#include <string>
#include <vector>

#include "replay/replay_event.h"

namespace replay {

struct Input {
    std::vector<Instrument> instruments;
    std::vector<ReplayEvent> events;
    std::uint64_t skipped_rows = 0;  // rows that could not be read
};

// The shape of the rows of one file: a store file holds the book updates or the trades of the
// instrument its directory names; every row of a combined file names its instrument.
enum class RowShape { StoreBook, StoreTrade, Combined };

// One row read from a line.
struct JsonlRow {
    ReplayEvent event;   // `instrument` is left 0 for the caller to fill
    std::string venue;   // combined files only
    std::string symbol;  // combined files only
};

// Reads one line of a file of that shape into `row`; false when the line is not such a row (the
// reader skips and counts it).
bool parse_jsonl_row(const std::string& line, RowShape shape, JsonlRow& row);

// Reads `path` (a store directory or a combined file). On failure returns false and sets
// `error`.
bool read_jsonl_input(const std::string& path, Input& input, std::string& error);

// Orders the events of all inputs by receive time; equal times keep their reading order.
void sort_by_receive_time(Input& input);

}  // namespace replay
