// A human-readable copy of every trade and book update: one JSON object per line in
// root/<venue>/<symbol>/trades.jsonl and book.jsonl, with venue and symbol made into safe
// directory names (persist/path_component.h). After every line a retention policy deletes the
// store's oldest stream files by age and by total size.
//
// The cost of an append does not grow with the number of instruments. Recently written files
// stay open (at most `max_open_files` descriptors; the least recently used is closed first),
// and retention works from an index of the store's stream files - their sizes and times -
// listed from disk at the first prune and then kept up to date by every append and deletion.
// While only the store changes its files, the index is what a listing would find, so
// retention deletes exactly the files that listing the tree before every prune deleted.
//
// Changes made by others are caught as follows. A file held open is checked to still be the
// one its path names before each line (a deleted, moved or replaced file is opened afresh, so
// no row goes to a file that is no longer in place), and a size other than expected after the
// write marks the index stale. Before retention deletes a file it checks that the file still
// has the size and time the index gives; if not, it lists the tree and decides again. The tree
// is also listed after a failed deletion or write, when asked to (rescan), and at the latest
// kRescanIntervalNs after the previous listing, which bounds how long stream files added or
// removed by someone else elsewhere in the tree go unseen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/market_data.h"
#include "persist/open_file_cache.h"
#include "persist/persist_error.h"
#include "persist/stream_file_index.h"
#include "support/expected.h"

namespace qx::persist {

// Each limit set to 0 is not applied.
struct RetentionPolicy {
    std::uint64_t max_bytes = 0;
    std::uint64_t max_age_secs = 0;
};

struct FileMeta {
    std::string path;
    std::uint64_t modified_ns = 0;  // wall clock, nanoseconds since the Unix epoch
    std::uint64_t size = 0;
};

using PersistStatus = Expected<void, PersistError>;

// {"schema":1,"seq":..,"price":..,"size":..,"aggressor":"Bid|Ask","ts_exchange_ns":..,
//  "ts_recv_ns":..}
std::string format_trade_row(const TradePrint& trade);
// {"schema":1,"seq":..,"side":"Bid|Ask","level":..,"price":..,"size":..,
//  "action":"Upsert|Delete","ts_exchange_ns":..,"ts_recv_ns":..}
std::string format_book_row(const BookUpdate& update);

// Every regular file in `directory` and below, in name order per directory; symbolic links and
// other entries are ignored. A directory that cannot be examined adds nothing and succeeds.
PersistStatus collect_files(const std::string& directory, std::vector<FileMeta>& out);

class RollingStore {
  public:
    static constexpr std::size_t kDefaultMaxOpenFiles = 64;
    static constexpr std::uint64_t kRescanIntervalNs = 10ULL * 1000000000ULL;

    RollingStore(std::string root, std::optional<RetentionPolicy> retention,
                 std::size_t max_open_files = kDefaultMaxOpenFiles);
    RollingStore(const RollingStore&) = delete;
    RollingStore& operator=(const RollingStore&) = delete;

    PersistStatus append_trade(const TradePrint& trade);  // stream "trades"
    PersistStatus append_book(const BookUpdate& update);  // stream "book"

    // Appends `row` and a line feed to "<stream>.jsonl" in root/<venue>/<symbol> (creating the
    // directories and the file as needed), then prunes when a retention policy is set. An
    // error with row_written false means the row was not written; a pruning error is returned
    // with row_written true.
    PersistStatus append_line(std::string_view venue, std::string_view symbol,
                              std::string_view stream, std::string_view row);

    // Applies the retention policy with the wall clock as it reads now.
    PersistStatus prune_if_needed();
    // Age pass (files at least max_age_secs old, in whole seconds, are deleted), then size pass
    // (oldest first, equal times in listing order, while the total is above max_bytes). Only
    // the store's own stream files (root/<venue>/<symbol>/trades.jsonl and book.jsonl) are
    // counted and deleted; anything else under the root is left alone. Deletion failures are
    // skipped.
    PersistStatus prune_at(std::uint64_t now_ns);

    // Makes the next prune list the tree again (for files changed behind the store's back).
    void rescan() noexcept { index_valid_ = false; }

    // The file a stream of an instrument is written to.
    std::string stream_path(std::string_view venue, std::string_view symbol,
                            std::string_view stream) const;

    // The store's stream files as a listing of the tree finds them, directory by directory in
    // name order.
    PersistStatus collect_stream_files(std::vector<FileMeta>& out) const;
    // The same files as the index knows them; empty until the first prune.
    std::vector<FileMeta> indexed_stream_files() const;
    std::size_t open_file_count() const noexcept { return open_files_.size(); }

    const std::string& root() const noexcept { return root_; }
    const std::optional<RetentionPolicy>& retention() const noexcept { return retention_; }

  private:
    struct Location {
        std::string path;
        std::optional<StreamFileKey> key;  // absent for streams retention does not count
    };
    Location locate(std::string_view venue, std::string_view symbol, std::string_view stream) const;
    std::string path_of(const StreamFileKey& key) const;

    // The open file for `where`, reopened when its path now names another file.
    Expected<OpenFile*, PersistError> open_stream(const Location& where);
    // Records the size and time of a counted file after `appended` bytes were written.
    void note_written(const Location& where, const OpenFile& file, std::uint64_t appended);
    PersistStatus rebuild_index(std::uint64_t now_ns);
    // The age and size passes over the index; true when they stopped at a file that was not
    // as the index had it (only when `check` is set).
    Expected<bool, PersistError> apply_retention(std::uint64_t now_ns, bool check);
    enum class Removal { Removed, Failed, IndexStale };
    // Deletes a stream file and closes it; with `check`, only when it still has the size and
    // time the index gives.
    Removal remove_stream_file(const StreamFileKey& key, const StreamFileStat& stat, bool check);

    std::string root_;
    std::optional<RetentionPolicy> retention_;
    OpenFileCache open_files_;
    StreamFileIndex index_;
    bool index_valid_ = false;
    std::uint64_t index_listed_ns_ = 0;
    std::string line_;  // the row and its line feed, reused
};

}  // namespace qx::persist
