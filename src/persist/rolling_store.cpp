/*
 * Appends JSON-lines rows to root/<venue>/<symbol>/<stream>.jsonl and, when a retention policy is
 * set, deletes expired or excess stream files after each append. An append encodes the path, takes
 * the file from the open-file cache (reopening it if the path now leads to another inode), writes
 * one whole line and updates an in-memory index of stream-file sizes and times, then prunes. The
 * index is rebuilt from a directory walk when it is marked invalid, when the clock goes back, or
 * once kRescanIntervalNs has passed. A deletion that finds its file changed forces a fresh listing
 * and one more pass.
 */
#include "persist/rolling_store.h"

#include <utility>

#include "persist/path_component.h"
#include "support/clock.h"
#include "support/fs.h"
#include "support/json_writer.h"

namespace qx::persist {
namespace {

constexpr std::uint64_t kNanosPerSecond = 1000000000ULL;
constexpr StreamKind kStreams[] = {StreamKind::Book, StreamKind::Trades};

// row_written defaults to false; only a retention failure after a successful write passes true.
Unexpected<PersistError> failure(fs::Error e, bool row_written = false) {
    return Unexpected(PersistError{std::move(e), row_written});
}

// Names of the subdirectories of `dir` (not links to directories), in name order.
Expected<std::vector<std::string>, PersistError> subdirectories(const std::string& dir) {
    auto entries = fs::list_dir(dir);
    if (!entries) {
        return failure(std::move(entries.error()));
    }
    std::vector<std::string> out;
    for (fs::DirEntry& e : *entries) {
        // symlink_metadata does not follow links, so a link to a directory is not reported as a
        // directory and is not descended into.
        auto meta = fs::symlink_metadata(fs::join(dir, e.name));
        if (!meta) {
            return failure(std::move(meta.error()));
        }
        if (meta->is_dir) {
            out.push_back(std::move(e.name));
        }
    }
    return out;
}

// Lists the stream files under `root` (root/<venue>/<symbol>/<stream file>, real directories
// and regular files only) in listing order, calling visit(key, path, metadata) for each.
template <typename Visitor>
PersistStatus list_stream_files(const std::string& root, Visitor&& visit) {
    // If root's metadata cannot be read, the walk yields no files and succeeds rather than
    // failing.
    if (!fs::symlink_metadata(root)) {
        return {};
    }
    auto venues = subdirectories(root);
    if (!venues) {
        return Unexpected(std::move(venues.error()));
    }
    for (std::string& venue : *venues) {
        const std::string venue_dir = fs::join(root, venue);
        auto symbols = subdirectories(venue_dir);
        if (!symbols) {
            return Unexpected(std::move(symbols.error()));
        }
        for (std::string& symbol : *symbols) {
            const std::string symbol_dir = fs::join(venue_dir, symbol);
            for (const StreamKind kind : kStreams) {
                const std::string path = fs::join(symbol_dir, stream_file_name(kind));
                const auto meta = fs::symlink_metadata(path);
                // A missing stream file or one that is not a regular file is skipped. Only a
                // failure to list or inspect a directory ends the walk with an error.
                if (meta && meta->is_file) {
                    // The key holds directory names as found on disk, which are the encoded forms,
                    // matching the keys locate builds.
                    visit(StreamFileKey{venue, symbol, kind}, path, *meta);
                }
            }
        }
    }
    return {};
}

bool is_real_dir(const std::string& path) {
    const auto meta = fs::symlink_metadata(path);
    return meta && meta->is_dir;
}

// Whether a file dated `modified_ns` is at least `max_age_secs` whole seconds old at `now_ns`;
// a file dated in the future never is.
bool expired(std::uint64_t modified_ns, std::uint64_t now_ns, std::uint64_t max_age_secs) {
    // The modified_ns <= now_ns test keeps the subtraction from wrapping. With max_age 60, a file
    // 59.9 s old counts as 59 whole seconds and is kept, while one 60.0 s old is expired.
    return modified_ns <= now_ns && (now_ns - modified_ns) / kNanosPerSecond >= max_age_secs;
}

}  // namespace

std::string format_trade_row(const TradePrint& t) {
    JsonWriter w(160);
    w.begin_object();
    w.key("schema").u64(1);
    w.key("seq").u64(t.sequence);
    w.key("price").i64(t.price);
    w.key("size").i64(t.size);
    w.key("aggressor").string(side_text(t.aggressor));
    w.key("ts_exchange_ns").u64(t.ts_exchange_ns);
    w.key("ts_recv_ns").u64(t.ts_recv_ns);
    w.end_object();
    return std::move(w).take();
}

std::string format_book_row(const BookUpdate& u) {
    JsonWriter w(192);
    w.begin_object();
    w.key("schema").u64(1);
    w.key("seq").u64(u.sequence);
    w.key("side").string(side_text(u.side));
    w.key("level").u64(u.level);
    w.key("price").i64(u.price);
    w.key("size").i64(u.size);
    w.key("action").string(book_action_text(u.action));
    w.key("ts_exchange_ns").u64(u.ts_exchange_ns);
    w.key("ts_recv_ns").u64(u.ts_recv_ns);
    w.end_object();
    return std::move(w).take();
}

// Walks the tree recursively, adding regular files and descending into directories. Entries that
// symlink_metadata reports as neither are skipped, and the first failure ends the walk, leaving
// whatever was already pushed to `out`.
PersistStatus collect_files(const std::string& directory, std::vector<FileMeta>& out) {
    if (!fs::symlink_metadata(directory)) {
        return {};  // missing or unreadable: nothing to list
    }
    auto entries = fs::list_dir(directory);
    if (!entries) {
        return failure(std::move(entries.error()));
    }
    for (const fs::DirEntry& e : *entries) {
        const std::string path = fs::join(directory, e.name);
        auto meta = fs::symlink_metadata(path);
        if (!meta) {
            return failure(std::move(meta.error()));
        }
        if (meta->is_file) {
            out.push_back(FileMeta{path, meta->mtime_ns, meta->size});
        } else if (meta->is_dir) {
            if (auto r = collect_files(path, out); !r) {
                return r;
            }
        }
    }
    return {};
}

RollingStore::RollingStore(std::string root, std::optional<RetentionPolicy> retention,
                           std::size_t max_open_files)
    : root_(std::move(root)), retention_(retention), open_files_(max_open_files) {}

RollingStore::Location RollingStore::locate(std::string_view venue, std::string_view symbol,
                                            std::string_view stream) const {
    Location where;
    std::string venue_name = encode_path_component(venue);
    std::string symbol_name = encode_path_component(symbol);
    // The stream file name goes through the same encoding, so "trades" becomes "trades.jsonl"
    // unchanged.
    const std::string file_name = encode_path_component(std::string(stream) + ".jsonl");
    where.path = fs::join(fs::join(fs::join(root_, venue_name), symbol_name), file_name);
    // A key is set only when the file name is one of the counted stream files. Rows for any other
    // stream are still appended but are never indexed or pruned.
    if (const auto kind = stream_kind_of_file(file_name)) {
        where.key = StreamFileKey{std::move(venue_name), std::move(symbol_name), *kind};
    }
    return where;
}

std::string RollingStore::path_of(const StreamFileKey& key) const {
    // The key holds encoded names, so this rebuilds exactly the path locate produced for the same
    // stream.
    return fs::join(fs::join(fs::join(root_, key.venue), key.symbol), stream_file_name(key.stream));
}

std::string RollingStore::stream_path(std::string_view venue, std::string_view symbol,
                                      std::string_view stream) const {
    return locate(venue, symbol, stream).path;
}

PersistStatus RollingStore::append_trade(const TradePrint& trade) {
    return append_line(trade.symbol.venue, trade.symbol.symbol, "trades", format_trade_row(trade));
}

PersistStatus RollingStore::append_book(const BookUpdate& update) {
    return append_line(update.symbol.venue, update.symbol.symbol, "book", format_book_row(update));
}

Expected<OpenFile*, PersistError> RollingStore::open_stream(const Location& where) {
    if (OpenFile* kept = open_files_.find(where.path)) {
        // The path must still lead to the file held open; a file deleted, renamed or replaced
        // behind the store's back is opened afresh, as a per-line open would do.
        const auto now = fs::metadata(where.path);
        // A failed metadata call, for example because the path was deleted, also falls through to
        // reopening.
        if (now && now->device == kept->device && now->inode == kept->inode) {
            return kept;
        }
        open_files_.erase(where.path);
        // The replaced file's size no longer matches the index, so the next prune lists the tree
        // again.
        index_valid_ = false;
    }
    // The open is tried without creating directories first; parents are created and the open
    // retried once only if it fails, so the common case costs a single open.
    auto file = fs::File::open_append(where.path);
    if (!file) {
        if (auto made = fs::create_dir_all(fs::parent_dir(where.path)); !made) {
            return failure(std::move(made.error()));
        }
        file = fs::File::open_append(where.path);
        if (!file) {
            return failure(std::move(file.error()));
        }
    }
    // Device and inode come from the open descriptor, which is what the identity check above later
    // compares against.
    auto meta = file->metadata();
    if (!meta) {
        return failure(std::move(meta.error()));
    }
    OpenFile opened{std::move(*file), meta->device, meta->inode, false};
    if (where.key) {
        // Counted as a listing of the tree would count it: reached through real directories
        // and not itself a link.
        const std::string symbol_dir = fs::parent_dir(where.path);
        const auto own = fs::symlink_metadata(where.path);
        opened.counted = own && own->is_file && is_real_dir(symbol_dir) &&
                         is_real_dir(fs::parent_dir(symbol_dir));
    }
    // Inserting may close the least recently used cached file to stay within max_open_files.
    return &open_files_.insert(where.path, std::move(opened));
}

void RollingStore::note_written(const Location& where, const OpenFile& file,
                                std::uint64_t appended) {
    // There is nothing to keep current without retention, without a valid index, or for a stream
    // that is never counted.
    if (!retention_ || !index_valid_ || !where.key) {
        return;
    }
    // A file a listing would not count is dropped from the index, so retention neither sizes nor
    // deletes it.
    if (!file.counted) {
        index_.erase(*where.key);
        return;
    }
    const auto meta = file.file.metadata();
    const StreamFileStat* known = index_.find(*where.key);
    // For example, an index size of 1000 plus a 50-byte line must leave the file at 1050 bytes. A
    // key not yet indexed counts from 0, so a new file must equal the line's size.
    if (!meta || meta->size != (known ? known->size : 0) + appended) {
        // Someone else wrote to the file (or to the tree): list it again before pruning.
        index_valid_ = false;
        return;
    }
    index_.set(*where.key, StreamFileStat{meta->size, meta->mtime_ns});
}

PersistStatus RollingStore::append_line(std::string_view venue, std::string_view symbol,
                                        std::string_view stream, std::string_view row) {
    const Location where = locate(venue, symbol, stream);
    auto file = open_stream(where);
    if (!file) {
        return Unexpected(std::move(file.error()));
    }
    // line_ is a member buffer reused across appends, so each row is copied in and given its
    // newline without a fresh allocation.
    line_.assign(row).push_back('\n');
    if (auto w = (*file)->file.append_whole(line_); !w) {
        // Whatever part of the line reached the file is cut off again, so the next row starts
        // a line of its own. Close the file and trust no size known for it.
        open_files_.erase(where.path);
        index_valid_ = false;
        return failure(std::move(w.error()));
    }
    // The index is updated before pruning so the line just written counts toward max_bytes.
    note_written(where, **file, line_.size());
    if (retention_) {
        if (auto pruned = prune_if_needed(); !pruned) {
            // Passing true tells the caller the row is already in its file and only the retention
            // pass after it failed.
            return failure(std::move(pruned.error().message), true);
        }
    }
    return {};
}

PersistStatus RollingStore::collect_stream_files(std::vector<FileMeta>& out) const {
    return list_stream_files(
        root_, [&](const StreamFileKey&, const std::string& path, const fs::Metadata& meta) {
            out.push_back(FileMeta{path, meta.mtime_ns, meta.size});
        });
}

std::vector<FileMeta> RollingStore::indexed_stream_files() const {
    std::vector<FileMeta> out;
    // An empty result means the index is invalid, which is distinct from a store with no files.
    if (!index_valid_) {
        return out;
    }
    index_.for_each_in_listing_order([&](const StreamFileKey& key, const StreamFileStat& stat) {
        out.push_back(FileMeta{path_of(key), stat.modified_ns, stat.size});
    });
    return out;
}

PersistStatus RollingStore::rebuild_index(std::uint64_t now_ns) {
    // The index stays invalid for the whole rebuild, so a failed listing leaves it invalid and the
    // next prune tries again.
    index_valid_ = false;
    index_.clear();
    auto listed = list_stream_files(
        root_, [&](const StreamFileKey& key, const std::string&, const fs::Metadata& meta) {
            index_.set(key, StreamFileStat{meta.size, meta.mtime_ns});
        });
    if (!listed) {
        // A partial listing is discarded rather than trusted.
        index_.clear();
        return listed;
    }
    index_valid_ = true;
    // The listing time is what prune_at measures kRescanIntervalNs from.
    index_listed_ns_ = now_ns;
    return {};
}

RollingStore::Removal RollingStore::remove_stream_file(const StreamFileKey& key,
                                                       const StreamFileStat& stat, bool check) {
    const std::string path = path_of(key);
    if (check) {
        // Deleting is the one step that cannot be undone: make sure the file is still the one
        // the index describes (not grown, touched or replaced by someone else).
        const auto meta = fs::symlink_metadata(path);
        if (!meta || !meta->is_file || meta->size != stat.size ||
            meta->mtime_ns != stat.modified_ns) {
            return Removal::IndexStale;
        }
    }
    if (!fs::remove_file(path)) {
        return Removal::Failed;
    }
    // The cached descriptor is dropped so a later append opens a new file at the path instead of
    // writing to the deleted one.
    open_files_.erase(path);
    return Removal::Removed;
}

PersistStatus RollingStore::prune_if_needed() {
    return prune_at(unix_ts_nanos());
}

PersistStatus RollingStore::prune_at(std::uint64_t now_ns) {
    if (!retention_) {
        return {};
    }
    // now_ns < index_listed_ns_ covers a clock that moved backwards, which would otherwise wrap
    // the subtraction that follows.
    if (!index_valid_ || now_ns < index_listed_ns_ ||
        now_ns - index_listed_ns_ >= kRescanIntervalNs) {
        if (auto r = rebuild_index(now_ns); !r) {
            return r;
        }
    }
    // The first pass checks each file before deleting it and returns true when one did not match
    // the index.
    auto pass = apply_retention(now_ns, true);
    if (pass && *pass) {
        // A file to delete was not as the index had it: decide again from a fresh listing.
        if (auto r = rebuild_index(now_ns); !r) {
            return r;
        }
        // With check false, remove_stream_file never reports IndexStale, so this second pass
        // cannot come back stale and no third pass is needed.
        pass = apply_retention(now_ns, false);
    }
    if (!pass) {
        return Unexpected(std::move(pass.error()));
    }
    return {};
}

Expected<bool, PersistError> RollingStore::apply_retention(std::uint64_t now_ns, bool check) {
    using Visit = StreamFileIndex::Visit;
    bool stale = false;
    // A max_age of 0 turns the age rule off; a max_bytes of 0 does the same for the size rule
    // below.
    if (const std::uint64_t max_age = retention_->max_age_secs; max_age != 0) {
        // Expired files are a prefix of the age order. Deletion failures are ignored.
        bool failed = false;
        index_.visit_oldest_first([&](const StreamFileKey& key, const StreamFileStat& stat) {
            if (!expired(stat.modified_ns, now_ns, max_age)) {
                return Visit::Stop;
            }
            // A removed file leaves the index; a file that failed to delete stays and the walk
            // moves on; a stale file ends the pass at once.
            switch (remove_stream_file(key, stat, check)) {
                case Removal::Removed:
                    return Visit::EraseAndNext;
                case Removal::Failed:
                    failed = true;
                    return Visit::Next;
                case Removal::IndexStale:
                    break;
            }
            stale = true;
            return Visit::Stop;
        });
        if (stale) {
            return true;
        }
        // Files that failed to delete are still there, so the size rule must work from a fresh
        // listing of what actually remains.
        if (failed) {  // what is left is whatever a listing now finds
            if (auto r = rebuild_index(now_ns); !r) {
                return Unexpected(std::move(r.error()));
            }
        }
    }
    const std::uint64_t max_bytes = retention_->max_bytes;
    if (max_bytes == 0 || index_.empty()) {
        return false;
    }
    // For example, with max_bytes 1000 and a total of 1500 whose oldest files hold 300 and 400
    // bytes, deleting them leaves 1200 and then 800, and the walk stops.
    std::uint64_t total = index_.total_bytes();
    if (total <= max_bytes) {
        return false;
    }
    index_.visit_oldest_first([&](const StreamFileKey& key, const StreamFileStat& stat) {
        if (total <= max_bytes) {
            return Visit::Stop;
        }
        switch (remove_stream_file(key, stat, check)) {
            case Removal::Removed:
                // The indexed size is subtracted, and with check true the file was just confirmed
                // to have exactly that size.
                total -= stat.size;
                return Visit::EraseAndNext;
            case Removal::Failed:
                // Skipped: its size stays in the total, and the next prune lists the tree again.
                index_valid_ = false;
                return Visit::Next;
            case Removal::IndexStale:
                break;
        }
        stale = true;
        return Visit::Stop;
    });
    // Removed entries have already left the index, so a false result leaves it describing the
    // files that remain.
    return stale;
}

}  // namespace qx::persist
