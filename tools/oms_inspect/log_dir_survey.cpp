/*
 * Decides whether a directory holds an order-manager log by listing it and looking for a name that
 * parse_segment_file_name accepts. survey_log_dir reads the path's metadata, then lists it, and
 * only when no segment is found asks describe to say what is there. describe sorts the entries
 * through kinds_of and peeks into a bounded number of subdirectories (two levels for a JSON-lines
 * store), each through listing, which turns a failed listing into an empty one so a peek never
 * fails the survey. The checks in describe run in a fixed order, so the likeliest mistake is the
 * one reported.
 */
#include "oms_inspect/log_dir_survey.h"

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

#include "execution_log/checkpoint_store.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_segments.h"
#include "persist/market_data_segmented/segment_metadata.h"
#include "support/fs.h"

namespace oms_inspect {
namespace {

// How many subdirectories are looked into, at each level: enough to recognise a store, few
// enough that a huge directory costs nothing noticeable.
constexpr std::size_t kSubdirectoriesLooked = 16;
// At most this many entry names are quoted in the fallback message; with more, a trailing ", ..."
// follows, so seven entries give five names and then ", ...".
constexpr std::size_t kNamesShown = 5;

// True at the first entry whose name parses as a segment file name, whatever its kind; an empty
// list gives false.
bool has_segment(const std::vector<qx::fs::DirEntry>& entries) {
    for (const qx::fs::DirEntry& e : entries) {
        if (qx::exec::parse_segment_file_name(e.name)) {
            return true;
        }
    }
    return false;
}

// The length check keeps text.size() - suffix.size() from wrapping round when the text is shorter
// than the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// What the names of one directory's entries show.
struct Kinds {
    std::size_t checkpoints = 0;
    bool market_data_log = false;
    bool writer_lock = false;
    std::size_t subdirectories = 0;
};

// Each entry counts under one kind only, the tests tried in this order: a directory is only a
// subdirectory whatever its name, and a checkpoint name is never also taken as a market-data name.
Kinds kinds_of(const std::vector<qx::fs::DirEntry>& entries) {
    Kinds k;
    for (const qx::fs::DirEntry& e : entries) {
        if (e.is_dir) {
            ++k.subdirectories;
        } else if (qx::exec::is_checkpoint_file_name(e.name)) {
            ++k.checkpoints;
        } else if (e.name == qx::persist::wal::kManifestFileName ||
                   qx::persist::wal::looks_like_segment_file_name(e.name)) {
            k.market_data_log = true;
        } else if (e.name == qx::exec::kWalWriterLockFileName) {
            k.writer_lock = true;
        }
    }
    return k;
}

// Any failure to list gives an empty vector, so a subdirectory that cannot be read adds nothing to
// the guesses instead of failing the survey.
std::vector<qx::fs::DirEntry> listing(const std::string& path) {
    qx::fs::Result<std::vector<qx::fs::DirEntry>> entries = qx::fs::list_dir(path);
    return entries ? std::move(*entries) : std::vector<qx::fs::DirEntry>{};
}

// The first subdirectory (of a bounded few) that holds a segment file.
std::string subdirectory_with_log(const std::string& path,
                                  const std::vector<qx::fs::DirEntry>& entries) {
    std::size_t looked = 0;
    for (const qx::fs::DirEntry& e : entries) {
        if (!e.is_dir) {
            continue;
        }
        // Post-increment compares the count before this directory: directories 0 to 15 are looked
        // into and the seventeenth ends the loop; files do not count toward the bound.
        if (looked++ == kSubdirectoriesLooked) {
            break;
        }
        // Subdirectories are tried in listing order, so when two hold segments only the first
        // listed is named.
        if (has_segment(listing(qx::fs::join(path, e.name)))) {
            return e.name;
        }
    }
    return {};
}

// Whether <path>/<venue>/<symbol>/ holds ".jsonl" files, as the market-data JSON-lines store
// lays them out (a bounded few venues and symbols looked at).
bool looks_like_jsonl_store(const std::string& path, const std::vector<qx::fs::DirEntry>& entries) {
    std::size_t looked = 0;
    for (const qx::fs::DirEntry& venue : entries) {
        if (!venue.is_dir) {
            continue;
        }
        // Venues and symbols are bounded separately, so up to 16 venues times 16 symbols may be
        // listed; the files inside each symbol directory are not bounded.
        if (looked++ == kSubdirectoriesLooked) {
            break;
        }
        const std::string venue_dir = qx::fs::join(path, venue.name);
        std::size_t symbols = 0;
        for (const qx::fs::DirEntry& symbol : listing(venue_dir)) {
            if (!symbol.is_dir) {
                continue;
            }
            if (symbols++ == kSubdirectoriesLooked) {
                break;
            }
            for (const qx::fs::DirEntry& file : listing(qx::fs::join(venue_dir, symbol.name))) {
                // Only entries listed as files count, so a directory named x.jsonl does not.
                if (file.is_file && ends_with(file.name, ".jsonl")) {
                    return true;
                }
            }
        }
    }
    return false;
}

std::string some_names(const std::vector<qx::fs::DirEntry>& entries) {
    std::string out;
    for (std::size_t i = 0; i < entries.size() && i < kNamesShown; ++i) {
        // A directory's name gets a trailing slash: entries a.txt and logs give "a.txt, logs/".
        out += (i == 0 ? "" : ", ") + entries[i].name + (entries[i].is_dir ? "/" : "");
    }
    if (entries.size() > kNamesShown) {
        out += ", ...";
    }
    return out;
}

std::string count_of(std::size_t n, const char* one, const char* many) {
    // Only exactly 1 takes the singular form: 2 gives "2 entries", 1 gives "1 entry".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a listed directory without a segment file holds, the likeliest mistake first.
std::string describe(const std::string& path, const std::vector<qx::fs::DirEntry>& entries) {
    // Checked first, since an empty directory has no kind or subdirectory to report.
    if (entries.empty()) {
        return "the directory is empty";
    }
    const Kinds k = kinds_of(entries);
    // A log one level down is tried before the directory's own contents, so pointing at the log's
    // parent is named as such even if that parent also holds checkpoints.
    if (const std::string sub = subdirectory_with_log(path, entries); !sub.empty()) {
        return "it holds no segment file itself, but its subdirectory " + sub +
               " holds an order-manager log: inspect " + qx::fs::join(path, sub);
    }
    if (k.market_data_log) {
        return "it holds a market-data log (manifest.qxmm, segment-<id>.qxmw files), not an "
               "order-manager log";
    }
    if (k.checkpoints > 0) {
        return "it holds " + count_of(k.checkpoints, "checkpoint file", "checkpoint files") +
               " (.qxchk) but no log segment: give it as --checkpoints beside the log directory";
    }
    // The JSON-lines probe lists further directories, so it runs only when there are
    // subdirectories and after the cheaper name-based checks have failed.
    if (k.subdirectories > 0 && looks_like_jsonl_store(path, entries)) {
        return "it holds a market-data JSON-lines store (<venue>/<symbol>/*.jsonl), not an "
               "order-manager log";
    }
    // Tried after the checkpoint test, so a checkpoint directory that also holds writer.lock is
    // reported as checkpoints.
    if (k.writer_lock) {
        return "it holds the log writer's lock file (writer.lock) but no segment file "
               "(wal-<id>.qxwal): the log's segments are missing";
    }
    return "no segment file (wal-<id>.qxwal) among its " +
           count_of(entries.size(), "entry", "entries") + " (" + some_names(entries) + ")";
}

}  // namespace

LogDirSurvey survey_log_dir(const std::string& path) {
    // verdict starts as NoLog, so each early return that sets only found reports NoLog.
    LogDirSurvey out;
    qx::fs::Result<qx::fs::Metadata> meta = qx::fs::metadata(path);
    if (!meta) {
        // A path that names nothing (a component that is a file included) is a wrong path;
        // any other failure (a permission) is a directory that cannot be read.
        if (meta.error() == qx::fs::errno_text(ENOENT) ||
            meta.error() == qx::fs::errno_text(ENOTDIR)) {
            out.found = "it does not exist";
        } else {
            out.verdict = LogDirSurvey::Verdict::Unreadable;
            out.found = meta.error();
        }
        return out;
    }
    if (!meta->is_dir) {
        out.found = meta->is_file ? "it is a file, not a directory" : "it is not a directory";
        return out;
    }
    // Listing can fail even after the metadata was read, as for a directory without read
    // permission; that is Unreadable, not NoLog.
    qx::fs::Result<std::vector<qx::fs::DirEntry>> entries = qx::fs::list_dir(path);
    if (!entries) {
        out.verdict = LogDirSurvey::Verdict::Unreadable;
        out.found = entries.error();
        return out;
    }
    // Only the top level decides Log; subdirectories are looked into only to word the NoLog
    // message.
    if (has_segment(*entries)) {
        out.verdict = LogDirSurvey::Verdict::Log;
        return out;
    }
    out.found = describe(path, *entries);
    return out;
}

}  // namespace oms_inspect
