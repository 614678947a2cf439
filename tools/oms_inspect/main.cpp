// qx-oms-inspect: checks an order manager's log directory (and checkpoint directory), then runs
// a recovery over them, reading files only, and prints what it found.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "common/help_layout.h"
#include "oms_inspect/reports.h"

namespace {

constexpr const char* kDescription =
    "Checks an order manager's log directory (segment files wal-<id>.qxwal) and, with\n"
    "--checkpoints, its checkpoint directory (.qxchk files), then rebuilds the order state\n"
    "from the newest checkpoint and the log records after it. Only reads files.\n"
    "\n"
    "A log a writer is appending to (its writer.lock is held) is read as it stood when listed\n"
    "and reported in use, not damaged: a record still being written is left out.";

constexpr const char* kSynopsis = "[OPTIONS] DIR";

constexpr const char* kExitStatus =
    "exit status:\n"
    "  0  the log (and checkpoint directory) are clean and recovery succeeded\n"
    "  1  damage found in the log or in a checkpoint file\n"
    "  2  bad command line\n"
    "  3  no damage found, but recovery failed (its message is printed)\n"
    "  4  a directory could not be read or listed\n"
    "  5  the inspection could not complete (memory exhausted or another unexpected failure;\n"
    "     the message is printed on standard error)";

int run(int argc, char** argv) {
    oms_inspect::InspectOptions options;
    std::string checkpoint_root;

    CLI::App app(kDescription, "qx-oms-inspect");
    qx_tools::use_common_command_line(app, "qx-oms-inspect");
    app.add_option("DIR", options.wal_root, "the order manager's log directory")
        ->type_name("")
        ->required();
    app.add_option("--checkpoints", checkpoint_root, "the checkpoint directory")->type_name("DIR");
    app.add_flag("--require-checkpoint", options.require_checkpoint,
                 "fail the recovery when no valid checkpoint exists; needs\n"
                 "--checkpoints");
    app.add_flag("--json", options.json,
                 "print one JSON object {\"wal\":...,\"checkpoints\":...,\"recovery\":...}");
    app.footer(kExitStatus);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return oms_inspect::kExitClean;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return oms_inspect::kExitClean;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "qx-oms-inspect: %s\n%s", e.what(),
                     qx_tools::usage_hint("qx-oms-inspect", kSynopsis).c_str());
        return oms_inspect::kExitUsage;
    }
    if (!checkpoint_root.empty()) {
        options.checkpoint_root = checkpoint_root;
    }
    if (options.require_checkpoint && !options.checkpoint_root) {
        std::fprintf(stderr, "qx-oms-inspect: --require-checkpoint needs --checkpoints DIR\n%s",
                     qx_tools::usage_hint("qx-oms-inspect", kSynopsis).c_str());
        return oms_inspect::kExitUsage;
    }

    const oms_inspect::Inspection inspection = oms_inspect::inspect(options);
    const std::string out = options.json ? oms_inspect::inspection_json(inspection) + "\n"
                                         : oms_inspect::format_text(options, inspection);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return oms_inspect::exit_code(inspection);
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing may end the tool without its documented status and a message.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-oms-inspect: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "qx-oms-inspect: unexpected failure\n");
    }
    return oms_inspect::kExitInternal;
}
