/*
 * Counts the checkpoint-named entries in one directory listing and sums their sizes, loads each
 * one with check_checkpoint_file, and tallies how many are valid and invalid. It also keeps the
 * identity of the highest-ranked valid checkpoint. Only a missing root, a failed listing or a
 * failed metadata read end the walk with an error; a file that fails to load only marks the report
 * not clean.
 */
#include "execution_log/checkpoint_store_report.h"

#include <tuple>
#include <vector>

#include "execution_log/checkpoint_store.h"
#include "support/fs.h"
#include "support/saturating.h"

namespace qx::exec {
namespace {

// Compares lexicographically by wal_sequence, then generation, then checkpoint_id: (5,1,9) beats
// (4,7,100). The comparison is strict, so an exact tie keeps the earlier entry.
bool later_than(const CheckpointManifest& c, const LatestCheckpoint& latest) {
    return std::tie(c.wal_sequence, c.generation, c.checkpoint_id) >
           std::tie(latest.wal_sequence, latest.generation, latest.checkpoint_id);
}

}  // namespace

LogResult<CheckpointStoreIntegrityReport> inspect_checkpoint_store_root(const std::string& root) {
    // Checked before listing so that a missing root yields its own message rather than the
    // listing's I/O text.
    if (!fs::metadata(root)) {
        return log_failure("checkpoint root does not exist: " + root);
    }
    const fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
    if (!entries) {
        return log_failure(entries.error());
    }
    CheckpointStoreIntegrityReport report;
    for (const fs::DirEntry& entry : *entries) {
        if (!is_checkpoint_file_name(entry.name)) {
            continue;
        }
        const std::string path = fs::join(root, entry.name);
        const fs::Result<fs::Metadata> meta = fs::metadata(path);
        if (!meta) {
            return log_failure(meta.error());
        }
        // The counters saturate at the u64 maximum instead of wrapping.
        report.files = sat_add(report.files, std::uint64_t{1});
        report.bytes = sat_add(report.bytes, meta->size);
        const auto checkpoint = check_checkpoint_file(path);
        if (!checkpoint) {
            report.invalid = sat_add(report.invalid, std::uint64_t{1});
            report.clean = false;
            continue;
        }
        report.valid = sat_add(report.valid, std::uint64_t{1});
        // The first valid checkpoint seeds latest; later ones replace it only when they rank
        // higher.
        if (!report.latest || later_than(*checkpoint, *report.latest)) {
            report.latest = LatestCheckpoint{checkpoint->checkpoint_id, checkpoint->wal_sequence,
                                             checkpoint->generation};
        }
    }
    return report;
}

}  // namespace qx::exec
