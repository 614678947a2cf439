// What qx-oms-inspect finds in an order-manager log directory and, optionally, a checkpoint
// directory: the log's integrity report, the checkpoint store's integrity report and the
// outcome of a recovery over both, each either a result or the failure's message.
#pragma once

#include <optional>
#include <string>

#include "execution_log/checkpoint_store_report.h"
#include "execution_log/recovery.h"
#include "execution_log/segmented_wal_report.h"

namespace oms_inspect {

// Exit codes, first applicable wins.
inline constexpr int kExitClean = 0;           // both reports clean, recovery succeeded
inline constexpr int kExitDamage = 1;          // a report found damage
inline constexpr int kExitUsage = 2;           // bad command line
inline constexpr int kExitRecoveryFailed = 3;  // reports clean, recovery failed
inline constexpr int kExitUnreadable = 4;      // a directory could not be read or listed
inline constexpr int kExitInternal = 5;        // could not complete: memory exhausted, or any
                                               // other unexpected failure

struct InspectOptions {
    std::string wal_root;
    std::optional<std::string> checkpoint_root;
    bool require_checkpoint = false;
    bool json = false;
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
};

Inspection inspect(const InspectOptions& options);

// The exit code the inspection calls for.
int exit_code(const Inspection& inspection);

// The readable form, several lines.
std::string format_text(const InspectOptions& options, const Inspection& inspection);

// One JSON object: {"wal":{...},"checkpoints":{...}|null,"recovery":{...}}, where a part that
// failed is {"error":"<message>"} and the recovery part is the recovery report itself.
std::string inspection_json(const Inspection& inspection);

}  // namespace oms_inspect
