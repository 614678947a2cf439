/*
 * A least-recently-used cache. The list holds entries most recent first, and the map points each
 * path at its list node, so lookup, promotion and eviction need no search.
 */
#include "persist/open_file_cache.h"

namespace qx::persist {

OpenFile* OpenFileCache::find(const std::string& path) {
    const auto it = by_path_.find(path);
    if (it == by_path_.end()) {
        return nullptr;
    }
    // splice moves the node without invalidating iterators, so the map's stored iterator stays
    // valid.
    recent_.splice(recent_.begin(), recent_, it->second);
    return &it->second->second;
}

OpenFile& OpenFileCache::insert(const std::string& path, OpenFile file) {
    // Erasing first makes a re-insert of a cached path replace the old file instead of holding two
    // entries for one path.
    erase(path);
    if (by_path_.size() >= capacity_) {
        // The map key is read from the back entry, so it must be erased before pop_back destroys
        // that entry.
        by_path_.erase(recent_.back().first);
        recent_.pop_back();  // closes it
    }
    recent_.emplace_front(path, std::move(file));
    by_path_.emplace(path, recent_.begin());
    return recent_.front().second;
}

void OpenFileCache::erase(const std::string& path) {
    const auto it = by_path_.find(path);
    if (it == by_path_.end()) {
        return;
    }
    recent_.erase(it->second);
    by_path_.erase(it);
}

}  // namespace qx::persist
