// The fast path of the JSON-lines row reader: the rows of the library's JSON-lines store,
// read as the store writes them, without a general JSON parser.
//
// A store row has one fixed form: keys in the store's order, no white space, integers in plain
// decimal (a minus sign only on price and size, no leading zeros), the side and action as
// their enumeration texts. A line in exactly that form, with every number inside its field's
// range, is read here; any other line - other key order, white space, escapes, fractions,
// exponents, a number out of range, an unknown text, a line cut short - is left to the general
// reader, which takes or refuses it and says why. So this path never accepts a line that the
// general reader refuses, and the values it reads are the ones the general reader would read.
#pragma once

#include <string_view>

#include "replay/jsonl_row.h"

namespace replay {

// Reads `line` into `row` when it is a store row of `shape` in the store's exact form and
// returns true; returns false, leaving `row` as it was, for any other line. Combined files
// have no fixed key order, so their rows always return false.
bool read_store_row_fast(std::string_view line, RowShape shape, JsonlRow& row);

}  // namespace replay
