// The end-of-run summary: per-instrument documents read back through the C interface.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qx/qx.h"
#include "replay/input.h"

namespace replay {

struct RunFigures {
    std::uint64_t events = 0;
    std::uint64_t refused = 0;  // events the engine answered with a non-zero status
    double seconds = 0;
    // Whether the summary gives the timings (seconds, events per second): not on the event
    // clock, whose summary depends on the input alone.
    bool timed = true;
};

// The summary document: run figures, what the input left out ("skipped_rows",
// "incomplete_rows", "bad_rows", "damaged_logs", "warnings"), then per instrument the
// engine's documents, then the engine's metrics.
nlohmann::ordered_json build_summary(qx_engine_t* engine, const Input& input,
                                     const RunFigures& figures);

void print_summary(const nlohmann::ordered_json& summary);

// The document --json writes: members in the order built, two-space indentation, numbers read
// from the engine's documents as they read (integers as integers, other numbers as
// floating-point literals such as 0.0 and 1.75e-06, non-finite ones as null). Names and reasons
// come from the input, so text that is not UTF-8 is written with U+FFFD in its place.
std::string summary_json(const nlohmann::ordered_json& summary);

}  // namespace replay
