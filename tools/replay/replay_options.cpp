#include "replay/replay_options.h"

#include <CLI/CLI.hpp>

namespace replay {
namespace {

constexpr const char* kDescription =
    "Replays recorded market data through the qx engine's C interface and prints a summary\n"
    "per instrument.\n"
    "\n"
    "INPUT is a JSON-lines store directory (<root>/<venue>/<symbol>/trades.jsonl and\n"
    "book.jsonl; %-encoded directory names are decoded), a combined .jsonl file whose rows\n"
    "also carry \"venue\" and \"symbol\", or a market-data write-ahead-log segment root.\n"
    "Events of all inputs are merged by receive time; equal times keep input order.";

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
    "  read stops the run before anything is replayed.\n"
    "\n"
    "exit status:\n"
    "  0  replayed; the engine accepted every event\n"
    "  1  an input is missing or unreadable, an output cannot be written, or the engine\n"
    "     could not be created\n"
    "  2  bad command line\n"
    "  3  replayed, but the engine refused some events\n"
    "  4  a write-ahead log is damaged (without --allow-damaged); nothing was replayed\n"
    "  5  a bad row under --strict; nothing was replayed";

}  // namespace

ParseResult parse_options(int argc, char** argv, Options& options, std::string& text) {
    CLI::App app(kDescription, "qx-replay");
    app.add_option("INPUT", options.inputs, "store directory, combined .jsonl file or log root")
        ->required();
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
    app.add_flag("--quiet", options.quiet, "no progress and no text summary");
    app.add_flag("--strict", options.strict,
                 "the first bad row is fatal: print its file, line and reason,\n"
                 "exit 5");
    app.add_flag("--allow-damaged", options.allow_damaged,
                 "replay a damaged write-ahead log up to its first damage and\n"
                 "report what was skipped, instead of refusing it");
    app.footer(kOutcomes);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        text = app.help();
        return ParseResult::Help;
    } catch (const CLI::ParseError& e) {
        text = std::string(e.what()) +
               "\nusage: qx-replay [OPTIONS] INPUT...  (qx-replay --help lists the options)\n";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

}  // namespace replay
