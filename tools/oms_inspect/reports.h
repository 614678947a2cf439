// What qx-oms-inspect finds in an order-manager log directory and, optionally, a checkpoint
// directory: the log's integrity report, the checkpoint store's integrity report and the
// outcome of a recovery over both, each either a result or the failure's message; and how the
// tool prints them, results on standard output, errors and damage on standard error.
#pragma once

#include <optional>
#include <string>

#include "execution_log/checkpoint_store_report.h"
#include "execution_log/log_damage.h"
#include "execution_log/recovery.h"
#include "execution_log/segmented_wal_report.h"

namespace oms_inspect {

// Exit codes, first applicable wins.
inline constexpr int kExitClean = 0;           // no damage found, recovery succeeded
inline constexpr int kExitDamage = 1;          // a report found damage (and, with
                                               // --allow-damaged, nothing could be recovered)
inline constexpr int kExitUsage = 2;           // bad command line
inline constexpr int kExitRecoveryFailed = 3;  // no damage found, recovery failed
inline constexpr int kExitUnreadable = 4;      // a directory could not be read or listed
inline constexpr int kExitInternal = 5;        // could not complete: memory exhausted, or any
                                               // other unexpected failure
inline constexpr int kExitNoLog = 6;           // the log directory holds no log
inline constexpr int kExitRecoveredBeforeDamage = 7;  // --allow-damaged: damage found, the
                                                      // records before it recovered

struct InspectOptions {
    std::string wal_root;
    std::optional<std::string> checkpoint_root;
    bool require_checkpoint = false;
    bool json = false;
    bool orders = false;         // list the recovered orders
    bool allow_damaged = false;  // recover the records before the log's first damage
};

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string error;  // the failure's message when there is no value
};

struct Inspection {
    Outcome<qx::exec::SegmentedWalIntegrityReport> wal;
    std::optional<Outcome<qx::exec::CheckpointStoreIntegrityReport>> checkpoints;
    Outcome<qx::exec::RecoveryResult> recovery;
    // --allow-damaged on a damaged log: the damage the recovery stopped at.
    std::optional<qx::exec::LogDamage> recovered_before;
};

// The inspection of a directory that holds a log.
Inspection inspect(const InspectOptions& options);

// The exit code the inspection calls for.
int exit_code(const InspectOptions& options, const Inspection& inspection);

// What the tool prints: the results for standard output, the errors and damage for standard
// error (lines starting "qx-oms-inspect: ").
struct Printout {
    std::string out;
    std::string err;
};

// The readable form (several lines), or with options.json one JSON object on one line:
// {"wal":{...},"checkpoints":{...}|null,"recovery":{...}} where a part that failed is
// {"error":"<message>"}, the recovery part is the recovery report itself, and the wal part
// carries "first_damage":{"segment":..,"segment_id":..,"sequence":..,"offset":..,"message":..}
// or null; --allow-damaged adds "recovered_before_damage":true|false and --orders adds
// "orders":[...]. Standard error gets the same lines in both forms.
Printout print(const InspectOptions& options, const Inspection& inspection);

}  // namespace oms_inspect
