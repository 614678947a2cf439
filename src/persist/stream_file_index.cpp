/*
 * Keeps the file map and the age set in step: the map owns each key, the age set pairs a time with
 * a pointer to that key, and the total follows every size change.
 */
#include "persist/stream_file_index.h"

namespace qx::persist {

std::string_view stream_file_name(StreamKind kind) noexcept {
    return kind == StreamKind::Book ? "book.jsonl" : "trades.jsonl";
}

std::optional<StreamKind> stream_kind_of_file(std::string_view name) noexcept {
    if (name == "book.jsonl") {
        return StreamKind::Book;
    }
    if (name == "trades.jsonl") {
        return StreamKind::Trades;
    }
    return std::nullopt;
}

void StreamFileIndex::clear() {
    by_age_.clear();
    files_.clear();
    total_ = 0;
}

void StreamFileIndex::set(const StreamFileKey& key, StreamFileStat stat) {
    // try_emplace leaves a known key as it is, so it is updated below; map nodes keep their
    // address, which the age set's pointers rely on.
    const auto [it, inserted] = files_.try_emplace(key, stat);
    if (inserted) {
        by_age_.insert(AgeKey{stat.modified_ns, &it->first});
    } else {
        // Re-date the file in the age order, reusing its node.
        auto node = by_age_.extract(AgeKey{it->second.modified_ns, &it->first});
        node.value().first = stat.modified_ns;
        by_age_.insert(std::move(node));
        // Old size out, new size in: a file growing from 100 to 140 bytes raises the total by 40.
        total_ -= it->second.size;
        it->second = stat;
    }
    total_ += stat.size;
}

void StreamFileIndex::erase(const StreamFileKey& key) {
    const auto it = files_.find(key);
    if (it == files_.end()) {
        return;
    }
    // Erased before the map entry, because the age comparison dereferences that entry's key.
    by_age_.erase(AgeKey{it->second.modified_ns, &it->first});
    total_ -= it->second.size;
    files_.erase(it);
}

const StreamFileStat* StreamFileIndex::find(const StreamFileKey& key) const {
    const auto it = files_.find(key);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace qx::persist
