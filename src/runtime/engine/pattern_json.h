// The pattern snapshot document of an instrument.
#pragma once

#include <cstdint>
#include <string>

#include "core/market_data.h"
#include "core/pattern_detector.h"

namespace qx {

// Evaluates `detector` against `book` at system time `now_ns` (0 when the clock could not be
// read) and appends the document. Without a detector every flag is false, every number 0,
// session_type_score 0.5000 and vwap_per_bin_json {}.
void append_pattern_json(std::string& out, const PatternDetector* detector, BookSides book,
                         std::uint64_t now_ns);

// The document of one evaluated snapshot, keys in fixed order.
void append_pattern_snapshot_json(std::string& out, const PatternSnapshot& s);

}  // namespace qx
