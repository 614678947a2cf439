// Reading recorded market data from JSON-lines files.
//
// Two forms are read:
//  - a store directory: <root>/<venue>/<symbol>/trades.jsonl and book.jsonl, the rows of the
//    library's JSON-lines store. Venue and symbol are the directory names as the store encodes
//    them, decoded ("%BTC%2FUSD" is BTC/USD); a name that does not decode (a shortened long
//    name, a directory the store did not make) is used as it stands, with a warning, and one
//    that is not UTF-8 text is skipped with a warning;
//  - a combined file (*.jsonl): every row carries "venue" and "symbol" besides the store row's
//    fields; a row with "aggressor" is a trade, a row with "side" a book update.
// A line that is not such a row is a bad row: skipped, counted and listed with its file, line
// and reason (fatal under ReadRules::strict). A last line without its line feed that does not
// parse is an incomplete row - a file still being written - and is only counted and listed.
// Events of all files are merged into one stream ordered by receive time; events with equal
// receive times keep reading order: inputs in command-line order, venues and symbols in
// directory-name order, book files before trade files of the same instrument.
#pragma once

#include <string>
#include <string_view>

#include "replay/input.h"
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

// Reads `path` (a store directory or a combined file) into `input`. On failure returns false
// and fills `error`.
bool read_jsonl_input(const std::string& path, const ReadRules& rules, Input& input,
                      ReadError& error);

// Orders the events of all inputs by receive time; equal times keep their reading order.
void sort_by_receive_time(Input& input);

}  // namespace replay
