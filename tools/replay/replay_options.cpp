/*
 * Defines qx-replay's command line with CLI11: the help texts, each option bound to a field of
 * Options, and validators for dates, UTC offsets, price units and intervals. parse_options builds
 * the app and parses it, and turns help, version and parse errors into printable text with a
 * ParseResult. It then applies the cross-option checks and converts the string-typed options
 * (feature format, clock, interval) into Options fields. parse_every serves both the --every
 * validator and that final conversion, so a value that passed validation converts the same way.
 */
#include "replay/replay_options.h"

#include <CLI/CLI.hpp>

#include "common/help_layout.h"
#include "replay/civil_time.h"

namespace replay {
namespace {

// Shown at the top of the help. It names the accepted input kinds and the merge order of events
// across inputs.
constexpr const char* kDescription =
    "Replays recorded market data through the qx engine's C interface and prints a summary\n"
    "per instrument.\n"
    "\n"
    "INPUT is a JSON-lines store directory (<root>/<venue>/<symbol>/trades.jsonl and\n"
    "book.jsonl; %-encoded directory names are decoded), one instrument's directory of a\n"
    "store (<root>/<venue>/<symbol>, named by its directories as in the whole store), a\n"
    "combined .jsonl file whose rows also carry \"venue\" and \"symbol\", or a market-data\n"
    "write-ahead-log segment root.\n"
    "\n"
    "Events of all inputs are merged by receive time as they are read, so memory stays\n"
    "bounded whatever the size of the inputs; equal times keep input order (inputs in\n"
    "command-line order, then venue and symbol directories in name order, book files\n"
    "before trade files). Rows out of receive-time order by up to 512 rows within a file\n"
    "are put back in order; --in-memory sorts inputs of any order instead.";

constexpr const char* kSynopsis = "[OPTIONS] INPUT...";

// Becomes the help footer through app.footer. It describes how bad input is handled and what each
// exit status means.
constexpr const char* kOutcomes =
    "bad input:\n"
    "  A row that is not valid JSON or not a row of the store (a missing field, an integer\n"
    "  outside its field's range, an unknown \"side\", \"aggressor\" or \"action\" text,\n"
    "  invalid UTF-8) is skipped and counted; the summary lists the first 20 with file,\n"
    "  line and reason. --strict stops at the first one instead. A last line without its\n"
    "  line feed that does not parse (a file still being written) is counted apart as an\n"
    "  incomplete row, also under --strict. A write-ahead log is verified before it is\n"
    "  replayed; a damaged one (bad checksum, sequence gap, missing or swapped segment,\n"
    "  torn frame) is refused with the segment, frame and kind of its first damage, or\n"
    "  with --allow-damaged replayed up to there. An input that is missing or cannot be\n"
    "  opened stops the run before anything is replayed; a fatal problem found while\n"
    "  reading (a bad row under --strict, a row too far out of order, a failing read)\n"
    "  stops it where it is found, without a summary. Rows of CSV and LOBSTER files follow\n"
    "  the same rules: a row whose fields do not read as its mapping or the format says\n"
    "  is a bad row, listed with its file, line and reason.\n"
    "\n"
    "exit status:\n"
    "  0  replayed; the engine accepted every event\n"
    "  1  an input is missing or unreadable, an output cannot be written, or the engine\n"
    "     could not be created\n"
    "  2  bad command line, analytics settings refused, a malformed CSV mapping, a CSV\n"
    "     file lacking a mapped column, or a LOBSTER file whose name gives no pair,\n"
    "     ticker or day the options do not give\n"
    "  3  replayed, but the engine refused some events\n"
    "  4  a write-ahead log is damaged (without --allow-damaged); nothing was replayed\n"
    "  5  a bad row under --strict\n"
    "  6  a row out of receive-time order by more than 512 rows of its file (streaming)";

// The options of the research inputs: CSV files through a column mapping, LOBSTER pairs.
void add_research_inputs(CLI::App& app, Options& options) {
    // These options are only declared here. Whether CSV or LOBSTER files stand in for a missing
    // INPUT is checked after parsing, in parse_options.
    app.add_option("--csv-trades", options.csv_trades,
                   "a CSV file of trades, read with the CSV mapping (repeatable)")
        ->allow_extra_args(false)  // one value each time: the INPUTs stay INPUTs
        ->type_name("FILE");
    app.add_option("--csv-book", options.csv_book,
                   "a CSV file of book updates, read with the CSV mapping\n(repeatable)")
        ->allow_extra_args(false)  // one value each time: the INPUTs stay INPUTs
        ->type_name("FILE");
    app.add_option("--csv-mapping", options.csv_mapping,
                   "the CSV mapping as a JSON object of the keys below")
        ->type_name("FILE");
    app.add_option("--csv", options.csv_settings,
                   "one key of the CSV mapping, over the file's (repeatable). Keys:\n"
                   "header (true|false), delimiter (a character or tab),\n"
                   "time_column, recv_time_column, time_unit (ns|us|ms|s|iso),\n"
                   "venue | venue_column, symbol | symbol_column, price_column,\n"
                   "price_scale, size_column, size_scale, side_column, bid, ask\n"
                   "(spellings, comma-separated), level_column, action_column,\n"
                   "upsert, delete, seq_column. Columns are header names, or\n"
                   "positions from 1 with header=false")
        ->allow_extra_args(false)  // one value each time: the INPUTs stay INPUTs
        ->type_name("KEY=VALUE");
    app.add_option("--lobster", options.lobster,
                   "a LOBSTER message or order-book file: the pair is replayed as\n"
                   "one instrument (repeatable)")
        ->allow_extra_args(false)  // one value each time: the INPUTs stay INPUTs
        ->type_name("FILE");
    app.add_option("--lobster-venue", options.lobster_venue,
                   "the venue of LOBSTER instruments (default XNAS)")
        ->type_name("VENUE");
    app.add_option("--lobster-symbol", options.lobster_symbol,
                   "the symbol of LOBSTER instruments (default: the file name's ticker)")
        ->type_name("SYMBOL");
    app.add_option("--lobster-date", options.lobster_date,
                   "the trading day YYYY-MM-DD (default: the file name's date)")
        ->option_text("DATE")
        ->check(CLI::Validator(
            [](std::string& value) {
                // A CLI11 validator passes when it returns an empty string; any other string
                // becomes the error message for the option.
                return parse_date_ns(value) ? std::string()
                                            : "not a date from 1970 on: " + value + " (YYYY-MM-DD)";
            },
            "DATE"));
    app.add_option("--lobster-utc-offset", options.lobster_utc_offset,
                   "the exchange's UTC offset, +HH:MM or -HH:MM (default: New York\n"
                   "time, -05:00 or -04:00 in summer)")
        ->option_text("OFFSET")
        ->check(CLI::Validator(
            [](std::string& value) {
                // Same convention: the offset is accepted only when parse_utc_offset succeeds.
                return parse_utc_offset(value) ? std::string()
                                               : "not a UTC offset: " + value + " (e.g. -05:00)";
            },
            "OFFSET"));
    app.add_option("--lobster-price-unit", options.lobster_price_unit,
                   "LOBSTER price units (1/10000 of the currency) per engine price\n"
                   "tick (default 1; 100 gives cents)")
        ->option_text("N")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000'000}));
}

}  // namespace

// Reads a positive decimal count followed directly by a unit and stores the interval in
// nanoseconds, or 0 for "event". Tracing "250us": digits ends at 3, count is 250, unit is "us",
// scale is 1000, so every_ns is 250000. "ms", "5", "5sec" and "0s" are rejected, as is anything
// past 64 bits. every_ns is written only on success.
bool parse_every(const std::string& text, std::uint64_t& every_ns) {
    if (text == "event") {
        every_ns = 0;
        return true;
    }
    std::size_t digits = 0;
    std::uint64_t count = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        const std::uint64_t d = static_cast<std::uint64_t>(text[digits] - '0');
        // Checked before the multiply-add: count*10+d fits in 64 bits exactly when count is at
        // most (UINT64_MAX-d)/10 in integer division.
        if (count > (UINT64_MAX - d) / 10) {
            return false;
        }
        count = count * 10 + d;
        ++digits;
    }
    // The whole remainder must equal a unit, so a sign, space, decimal point or upper-case unit
    // fails.
    const std::string unit = text.substr(digits);
    std::uint64_t scale = 0;
    if (unit == "ns") {
        scale = 1;
    } else if (unit == "us") {
        scale = 1'000;
    } else if (unit == "ms") {
        scale = 1'000'000;
    } else if (unit == "s") {
        scale = 1'000'000'000;
    } else if (unit == "m") {
        scale = 60'000'000'000;
    } else if (unit == "h") {
        scale = 3'600'000'000'000;
    }
    // scale stays 0 for an unknown unit. The last test keeps count*scale inside 64 bits; for "h",
    // counts above 5124095 are refused.
    if (digits == 0 || scale == 0 || count == 0 || count > UINT64_MAX / scale) {
        return false;
    }
    every_ns = count * scale;
    return true;
}

// Returns Run with options filled in, or Help, Version or Error with text holding what to print.
ParseResult parse_options(int argc, char** argv, Options& options, std::string& text) {
    CLI::App app(kDescription, "qx-replay");
    qx_tools::use_common_command_line(app, "qx-replay");
    app.add_option("INPUT", options.inputs, "store directory, combined .jsonl file or log root")
        ->type_name("");
    app.add_option("--config", options.config_path,
                   "engine configuration file (TOML or JSON); without it the engine\n"
                   "runs with built-in settings and a private, temporary audit log")
        ->type_name("FILE");
    app.add_option("--json", options.json_out,
                   "also write the summary as JSON to FILE ('-' for stdout)")
        ->type_name("FILE");
    app.add_option("--record-wal", options.record_wal,
                   "record the replayed events into a market-data write-ahead log\n"
                   "at DIR (which must be empty or a clean log)")
        ->type_name("DIR");
    app.add_flag("--quiet", options.quiet,
                 "no progress and no text summary (rows left out are still counted in one\n"
                 "line on stderr)");
    app.add_flag("--progress", options.progress_lines,
                 "write machine-readable progress to stderr, at most every 100 ms\n"
                 "and once at the end: 'progress EVENTS BYTES_READ BYTES_TOTAL'\n"
                 "(events replayed, input bytes read, input bytes in all); works\n"
                 "with --quiet, replaces the terminal progress line");
    app.add_flag("--strict", options.strict,
                 "the first bad row is fatal: print its file, line and reason,\n"
                 "exit 5");
    app.add_flag("--in-memory", options.in_memory,
                 "read every input into memory and sort it before replaying: for\n"
                 "inputs whose rows are not in receive-time order (memory grows\n"
                 "with the input, about 64 bytes per event)");
    app.add_flag("--allow-damaged", options.allow_damaged,
                 "replay a damaged write-ahead log up to its first damage and\n"
                 "report what was skipped, instead of refusing it");
    auto* features =
        app.add_option("--features", options.features_path,
                       "write the feature time series to FILE ('-' for stdout, with\n"
                       "--quiet): per instrument, rows of the headline analytics (see\n"
                       "the README for the columns)")
            ->type_name("FILE");
    // format, every and clock are locals holding the raw strings. They are converted into Options
    // fields only after parsing and the checks below succeed.
    std::string format = "csv";
    app.add_option("--features-format", format,
                   "csv (default; a header row) or jsonl; needs --features")
        ->option_text("FORMAT")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->needs(features);
    std::string every = "1s";
    app.add_option("--every", every,
                   "feature row interval in exchange time (1s, 100ms, 250us; units ns,\n"
                   "us, ms, s, m, h; default 1s), or 'event' for a row after every trade;\n"
                   "needs --features")
        ->option_text("INTERVAL")
        ->check(CLI::Validator(
            [](std::string& value) {
                std::uint64_t ns = 0;
                return parse_every(value, ns)
                           ? std::string()
                           : "not an interval: " + value + " (e.g. 1s, 100ms, 250us, or event)";
            },
            "INTERVAL"))
        ->needs(features);
    std::string clock = "event";
    app.add_option("--clock", clock,
                   "the engine's clock: event (default; \"now\" is the receive time of\n"
                   "the newest event, so a replay gives the same results however fast\n"
                   "it runs, and the staleness check is off) or system (the wall\n"
                   "clock, as a live host has it; the summary then also gives timings)")
        ->option_text("CLOCK")
        ->check(CLI::IsMember({"event", "system"}));
    app.add_option("--analytics", options.analytics_path,
                   "analytics settings: a JSON object of qx_analytics_config_t fields\n"
                   "(e.g. {\"vpin_bucket_volume\": 100}); the others keep their\n"
                   "defaults; a refused setting is a bad command line")
        ->type_name("FILE");
    add_research_inputs(app, options);
    app.footer(kOutcomes);
    // CLI11 signals help and version requests as exceptions, caught here before the general
    // ParseError.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        text = app.help();
        return ParseResult::Help;
    } catch (const CLI::CallForVersion& version) {
        text = std::string(version.what()) + "\n";
        return ParseResult::Version;
    } catch (const CLI::ParseError& e) {
        text = std::string(e.what()) + "\n" + qx_tools::usage_hint("qx-replay", kSynopsis);
        return ParseResult::Error;
    }
    // Feature rows on stdout cannot share it with the text summary (hence --quiet) or with a JSON
    // summary also sent to "-".
    if (options.features_path == "-" && (!options.quiet || options.json_out == "-")) {
        text =
            "--features - writes the feature rows to stdout, so it needs --quiet and no "
            "--json -\n" +
            qx_tools::usage_hint("qx-replay", kSynopsis);
        return ParseResult::Error;
    }
    // INPUT is optional to CLI11 because CSV and LOBSTER files can replace it, so at least one
    // input source is required here.
    if (options.inputs.empty() && options.csv_trades.empty() && options.csv_book.empty() &&
        options.lobster.empty()) {
        text = "INPUT is required (or --csv-trades, --csv-book, --lobster)\n" +
               qx_tools::usage_hint("qx-replay", kSynopsis);
        return ParseResult::Error;
    }
    options.features_jsonl = format == "jsonl";
    options.event_clock = clock == "event";
    // The result can be ignored: the string is either the default "1s", giving 1000000000, or one
    // the --every validator already accepted.
    parse_every(every, options.every_ns);
    return ParseResult::Run;
}

}  // namespace replay
