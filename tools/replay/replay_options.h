// Command-line options of qx-replay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

struct Options {
    std::vector<std::string> inputs;  // store directories, combined .jsonl files, log roots
    std::string config_path;          // engine configuration file; empty: a private one
    std::string json_out;             // write the summary as JSON here when set
    std::string record_wal;           // record the replay into a write-ahead log here when set
    bool quiet = false;               // no progress, no text summary
    bool progress_lines = false;      // "progress EVENTS BYTES_READ BYTES_TOTAL" lines on stderr
    bool strict = false;              // the first bad row ends the run
    bool allow_damaged = false;       // replay the clean prefix of a damaged log
    bool in_memory = false;           // read everything, sort, then replay
    std::string features_path;        // write the feature time series here when set
    bool features_jsonl = false;      // JSON lines instead of CSV
    std::uint64_t every_ns = 1'000'000'000;  // feature row interval; 0: after every trade
    bool event_clock = true;                 // the engine's "now" from receive times
    std::string analytics_path;              // analytics settings (JSON) when set

    // CSV files of trades and of book updates, read through one column mapping: a JSON file
    // and KEY=VALUE settings (replay/csv_mapping.h).
    std::vector<std::string> csv_trades;
    std::vector<std::string> csv_book;
    std::string csv_mapping;
    std::vector<std::string> csv_settings;
    // LOBSTER pairs (replay/lobster_stream.h), named by either file, and their settings.
    std::vector<std::string> lobster;
    std::string lobster_venue = "XNAS";
    std::string lobster_symbol;
    std::string lobster_date;
    std::string lobster_utc_offset;  // "+HH:MM" / "-HH:MM"; empty: New York time
    std::int64_t lobster_price_unit = 1;
};

// Reads an --every value: "event" (0) or a positive whole number with a unit of ns, us, ms,
// s, m or h ("1s", "100ms", "250us"). False for anything else, zero, or more than 2^64 - 1 ns.
bool parse_every(const std::string& text, std::uint64_t& every_ns);

// Exit statuses of qx-replay.
enum ExitStatus {
    kExitOk = 0,
    kExitUnreadable = 1,  // an input missing or unreadable, an output not written, no engine
    kExitUsage = 2,       // also a malformed CSV mapping, or one naming a column a file lacks
    kExitRefused = 3,     // the engine refused some events
    kExitDamagedLog = 4,  // a damaged write-ahead log, without --allow-damaged
    kExitStrictRow = 5,   // a bad row under --strict
    kExitOutOfOrder = 6,  // a row too far out of receive-time order for the streaming reader
};

enum class ParseResult { Run, Help, Version, Error };

// Parses argv. For Help `text` is the help text (usage, description, options, bad-input
// outcomes, exit statuses), for Version the line "qx-replay <version>", both for stdout; for
// Error it is the message and a usage line.
ParseResult parse_options(int argc, char** argv, Options& options, std::string& text);

}  // namespace replay
