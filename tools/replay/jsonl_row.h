// Reading one row of a JSON-lines input.
//
// Two shapes of file are read: the store's stream files (<venue>/<symbol>/book.jsonl and
// trades.jsonl, whose rows leave the instrument to the directory), and combined files whose
// rows also carry "venue" and "symbol" (a row with "aggressor" is a trade, a row with "side" a
// book update). A line that is not such a row is a bad row and the reason says why.
#pragma once

#include <string>
#include <string_view>

#include "replay/replay_event.h"

namespace replay {

// The shape of the rows of one file: a store file holds the book updates or the trades of the
// instrument its directory names; every row of a combined file names its instrument.
enum class RowShape { StoreBook, StoreTrade, Combined };

// One row read from a line.
struct JsonlRow {
    ReplayEvent event;   // `instrument` is left 0 for the caller to fill
    std::string venue;   // combined files only
    std::string symbol;  // combined files only
};

// Reads one line of a file of that shape into `row`. Returns an empty text when the line is
// such a row, else the reason it is not (the reader skips and counts the line). A row in the
// store's own form is read by a fixed-form reader (replay/store_row_reader.h); every other
// line goes through parse_jsonl_row_strict, with the same outcome it would have there.
std::string parse_jsonl_row(std::string_view line, RowShape shape, JsonlRow& row);

// The general reader: parses `line` as JSON, whatever its key order, white space or escapes,
// and applies every rule for rows of `shape`. Same contract as parse_jsonl_row.
std::string parse_jsonl_row_strict(std::string_view line, RowShape shape, JsonlRow& row);

}  // namespace replay
