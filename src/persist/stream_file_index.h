// What the rolling store knows of its own stream files (root/<venue>/<symbol>/book.jsonl and
// trades.jsonl): each file's size and modification time, the total of the sizes, and two
// orders over the files - listing order (venue name, symbol name, then book before trades, as
// a listing of the tree visits them) and age order (oldest first, equal times in listing
// order). Retention walks the age order instead of listing and sorting the whole tree.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace qx::persist {

// The two streams of an instrument, in the order their file names sort.
enum class StreamKind : std::uint8_t { Book = 0, Trades = 1 };

// "book.jsonl" or "trades.jsonl".
std::string_view stream_file_name(StreamKind kind) noexcept;
// The stream whose file name is `name`, if it is one of the two.
std::optional<StreamKind> stream_kind_of_file(std::string_view name) noexcept;

// One stream file, named by its directory names as they are on disk.
struct StreamFileKey {
    std::string venue;
    std::string symbol;
    StreamKind stream = StreamKind::Book;

    friend auto operator<=>(const StreamFileKey&, const StreamFileKey&) = default;
    friend bool operator==(const StreamFileKey&, const StreamFileKey&) = default;
};

struct StreamFileStat {
    std::uint64_t size = 0;
    std::uint64_t modified_ns = 0;
};

class StreamFileIndex {
  public:
    StreamFileIndex() = default;
    // The age order points into the listing map, so copies would point into the original.
    StreamFileIndex(const StreamFileIndex&) = delete;
    StreamFileIndex& operator=(const StreamFileIndex&) = delete;

    void clear();
    // Adds the file or replaces what is known of it.
    void set(const StreamFileKey& key, StreamFileStat stat);
    void erase(const StreamFileKey& key);
    const StreamFileStat* find(const StreamFileKey& key) const;

    bool empty() const noexcept { return files_.empty(); }
    std::size_t size() const noexcept { return files_.size(); }
    std::uint64_t total_bytes() const noexcept { return total_; }

    enum class Visit { Next, EraseAndNext, Stop };
    // Calls `visit(key, stat)` oldest first; EraseAndNext drops the file just visited.
    template <typename Visitor>
    void visit_oldest_first(Visitor&& visit);

    // Every file in listing order.
    template <typename Visitor>
    void for_each_in_listing_order(Visitor&& visit) const {
        for (const auto& [key, stat] : files_) {
            visit(key, stat);
        }
    }

  private:
    using AgeKey = std::pair<std::uint64_t, const StreamFileKey*>;
    struct AgeLess {
        bool operator()(const AgeKey& a, const AgeKey& b) const {
            if (a.first != b.first) {
                return a.first < b.first;
            }
            return *a.second < *b.second;
        }
    };

    std::map<StreamFileKey, StreamFileStat> files_;
    std::set<AgeKey, AgeLess> by_age_;
    std::uint64_t total_ = 0;
};

template <typename Visitor>
void StreamFileIndex::visit_oldest_first(Visitor&& visit) {
    for (auto it = by_age_.begin(); it != by_age_.end();) {
        const auto file = files_.find(*it->second);
        switch (visit(file->first, file->second)) {
            case Visit::Stop:
                return;
            case Visit::Next:
                ++it;
                break;
            case Visit::EraseAndNext:
                total_ -= file->second.size;
                it = by_age_.erase(it);
                files_.erase(file);
                break;
        }
    }
}

}  // namespace qx::persist
