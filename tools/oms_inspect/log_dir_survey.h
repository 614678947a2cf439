// Whether the directory qx-oms-inspect is given holds an order-manager log, and when it does
// not, what it holds instead: an operator who points the tool at the wrong directory (the
// log's parent, a market-data store, a checkpoint directory, a typo) must be told so, not
// shown an empty log that recovers to nothing.
#pragma once

#include <string>

namespace oms_inspect {

struct LogDirSurvey {
    enum class Verdict {
        Log,         // it lists at least one segment file (wal-<id>.qxwal)
        NoLog,       // missing, not a directory, or a directory without a segment file
        Unreadable,  // a directory that could not be listed
    };
    Verdict verdict = Verdict::NoLog;
    // For NoLog, what the path is or holds ("the directory is empty", "it holds a market-data
    // log (manifest.qxmm, segment-<id>.qxmw files), not an order-manager log", ...); for
    // Unreadable, the system's text.
    std::string found;
};

// Looks at `path` and, when it holds no segment, one level into its subdirectories (a
// JSON-lines store two levels), a bounded number of entries at each.
LogDirSurvey survey_log_dir(const std::string& path);

}  // namespace oms_inspect
