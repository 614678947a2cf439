// qx-oms-inspect: checks an order manager's log directory (and checkpoint directory), then runs
// a recovery over them, reading files only, and prints what it found.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "common/help_layout.h"
#include "oms_inspect/log_dir_survey.h"
#include "oms_inspect/reports.h"

namespace {

// Given to CLI::App as its description; HelpLayout prints it after the usage line, so --help still
// opens with the usage.
constexpr const char* kDescription =
    "Checks an order manager's log directory (segment files wal-<id>.qxwal) and, with\n"
    "--checkpoints, its checkpoint directory (.qxchk files), then rebuilds the order state\n"
    "from the newest checkpoint and the log records after it. Only reads files. Results go\n"
    "to standard output; errors and damage (the first damage named by its segment file,\n"
    "record sequence and byte offset) to standard error.\n"
    "\n"
    "A directory that holds no segment file is refused, with what it holds instead (empty,\n"
    "the log's parent, a market-data store, a checkpoint directory, a missing path).\n"
    "\n"
    "\"No damage found\" covers the segments present: records lost from the end of the\n"
    "newest segment, or a newest segment lost whole, leave a shorter log that reads as sound.\n"
    "\n"
    "A log a writer is appending to (its writer.lock is held) is read as it stood when listed\n"
    "and reported in use, not damaged: a record still being written is left out.";

// Used only in the hint after a command-line error: "usage: qx-oms-inspect [OPTIONS] DIR
// (qx-oms-inspect --help lists the options)".
constexpr const char* kSynopsis = "[OPTIONS] DIR";

// Printed as the --help footer, after the options, which is where the help-layout test looks for
// "\nexit status:\n  0  ".
constexpr const char* kExitStatus =
    "exit status:\n"
    "  0  no damage found in the log (and checkpoint directory), recovery succeeded\n"
    "  1  damage found in the log or in a checkpoint file (with --allow-damaged: and not\n"
    "     even the records before it could be recovered)\n"
    "  2  bad command line\n"
    "  3  no damage found, but recovery failed (its message is printed)\n"
    "  4  a directory could not be read or listed\n"
    "  5  the inspection could not complete (memory exhausted or another unexpected failure;\n"
    "     the message is printed on standard error)\n"
    "  6  DIR holds no order-manager log (missing, not a directory, or no wal-<id>.qxwal\n"
    "     file in it); the message says what it holds\n"
    "  7  --allow-damaged: the log is damaged; the records before its first damage were\n"
    "     recovered and reported";

// Prints what the inspection found: the results, then the errors and damage.
void emit(const oms_inspect::Printout& printout) {
    std::fwrite(printout.out.data(), 1, printout.out.size(), stdout);
    // stdout is flushed before anything goes to stderr, so when both reach one terminal or file
    // the results come before the errors.
    std::fflush(stdout);
    std::fwrite(printout.err.data(), 1, printout.err.size(), stderr);
}

int run(int argc, char** argv) {
    oms_inspect::InspectOptions options;
    std::string checkpoint_root;

    CLI::App app(kDescription, "qx-oms-inspect");
    // Must come before parse, so that -h/--help and --version exist and the shared layout is used.
    qx_tools::use_common_command_line(app, "qx-oms-inspect");
    app.add_option("DIR", options.wal_root, "the order manager's log directory")
        ->type_name("")
        ->required();
    // Parsed into a plain string; only a non-empty value is later moved into
    // options.checkpoint_root, so an omitted flag leaves it unset.
    app.add_option("--checkpoints", checkpoint_root, "the checkpoint directory")->type_name("DIR");
    app.add_flag("--require-checkpoint", options.require_checkpoint,
                 "fail the recovery when no valid checkpoint exists; needs\n"
                 "--checkpoints");
    app.add_flag("--json", options.json,
                 "print one JSON object {\"wal\":...,\"checkpoints\":...,\"recovery\":...}");
    app.add_flag("--orders", options.orders,
                 "list the recovered orders, open ones first (a table, or\n"
                 "\"orders\":[...] with --json)");
    app.add_flag("--allow-damaged", options.allow_damaged,
                 "on a damaged log, recover the records before its first damage\n"
                 "and report where it stopped and why (exit status 7)");
    app.footer(kExitStatus);
    try {
        // Help and version arrive as exceptions derived from CLI::ParseError; they are caught
        // before ParseError so they exit 0 with output on stdout instead of as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return oms_inspect::kExitClean;
    } catch (const CLI::CallForVersion& version) {
        // what() is the version line use_common_command_line set, "qx-oms-inspect <version>",
        // which gets its newline here.
        std::printf("%s\n", version.what());
        return oms_inspect::kExitClean;
    } catch (const CLI::ParseError& e) {
        // A bad command line prints nothing on stdout: the parser's message and the usage hint go
        // to stderr with exit status 2.
        std::fprintf(stderr, "qx-oms-inspect: %s\n%s", e.what(),
                     qx_tools::usage_hint("qx-oms-inspect", kSynopsis).c_str());
        return oms_inspect::kExitUsage;
    }
    if (!checkpoint_root.empty()) {
        options.checkpoint_root = checkpoint_root;
    }
    // This dependency between flags is checked after parsing and reported like a parse error, with
    // the same hint and status.
    if (options.require_checkpoint && !options.checkpoint_root) {
        std::fprintf(stderr, "qx-oms-inspect: --require-checkpoint needs --checkpoints DIR\n%s",
                     qx_tools::usage_hint("qx-oms-inspect", kSynopsis).c_str());
        return oms_inspect::kExitUsage;
    }

    // The survey runs before any recovery, so a wrong directory is refused with what it holds
    // instead of a report of an empty log.
    const oms_inspect::LogDirSurvey survey = oms_inspect::survey_log_dir(options.wal_root);
    if (survey.verdict == oms_inspect::LogDirSurvey::Verdict::NoLog) {
        std::fprintf(stderr, "qx-oms-inspect: no order-manager log in %s: %s\n",
                     options.wal_root.c_str(), survey.found.c_str());
        return oms_inspect::kExitNoLog;
    }
    if (survey.verdict == oms_inspect::LogDirSurvey::Verdict::Unreadable) {
        std::fprintf(stderr, "qx-oms-inspect: order-manager log %s UNREADABLE: %s\n",
                     options.wal_root.c_str(), survey.found.c_str());
        return oms_inspect::kExitUnreadable;
    }
    const oms_inspect::Inspection inspection = oms_inspect::inspect(options);
    emit(oms_inspect::print(options, inspection));
    // The exit status comes from the same options and inspection that were just printed.
    return oms_inspect::exit_code(options, inspection);
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing may end the tool without its documented status and a message.
    try {
        // Any exception escaping run, std::bad_alloc included, ends as kExitInternal with its
        // message on stderr.
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-oms-inspect: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "qx-oms-inspect: unexpected failure\n");
    }
    return oms_inspect::kExitInternal;
}
