// Opening recorded market data in JSON-lines files as event streams.
//
// Two forms are read:
//  - a store directory: <root>/<venue>/<symbol>/trades.jsonl and book.jsonl, the rows of the
//    library's JSON-lines store. Venue and symbol are the directory names as the store encodes
//    them, decoded ("%BTC%2FUSD" is BTC/USD); a name that does not decode (a shortened long
//    name, a directory the store did not make) is used as it stands, with a warning, and one
//    that is not UTF-8 text is skipped with a warning;
//  - one instrument's directory of a store, <root>/<venue>/<symbol> (it holds book.jsonl or
//    trades.jsonl itself), named as in a replay of the whole store, so a replay can be split
//    by instrument;
//  - a combined file (*.jsonl): every row carries "venue" and "symbol" besides the store row's
//    fields (replay/jsonl_row.h).
// Every file is a stream of its own (replay/jsonl_stream.h); the streams come out in reading
// order - venues and symbols in directory-name order, book files before trade files of the
// same instrument - which is the order equal receive times keep when they are merged.
#pragma once

#include <string>

#include "replay/event_stream.h"

namespace replay {

// Opens `path` (a store directory, one instrument's directory or a combined file) and appends its
// streams to `streams`. Directory names are read and every file opened here, so an input that
// cannot be read fails before anything is replayed: false with the context's error set.
bool open_jsonl_input(const std::string& path, ReadContext& context, Streams& streams);

}  // namespace replay
