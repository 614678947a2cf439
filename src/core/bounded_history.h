// The bounded history every microstructure tracker keeps: entries oldest first, at most
// `window` of them. A push onto a full history drops the oldest entry; a window of 0 ignores
// every push.
//
// Storage grows with the entries actually pushed (nothing is reserved for the window up front,
// and growth keeps it within a quarter of what the entries need), and once the window is
// reached it is reused as a ring, so a full history pushes without
// moving entries or allocating.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

// The storage to reserve for a growing history of `size` entries bounded by `window`: a quarter
// more (at least 8 entries, at most the window), so storage stays within a quarter of what the
// entries need while pushes stay amortised constant time.
inline std::size_t next_history_capacity(std::size_t size, std::size_t window) noexcept {
    return std::min(window, size + std::max<std::size_t>(8, size / 4));
}

template <typename T>
class BoundedHistory {
  public:
    BoundedHistory() = default;
    // Windows above 2^32 - 1 entries are held at that bound (configured windows are far below).
    explicit BoundedHistory(std::size_t window)
        : window_(static_cast<std::uint32_t>(std::min<std::size_t>(window, UINT32_MAX))) {}

    // Appends `value`, first dropping the oldest entry when the history is full. Returns false
    // (and keeps nothing) when the window is 0.
    bool push(const T& value) {
        if (window_ == 0) {
            return false;
        }
        if (items_.size() < window_) {
            if (items_.size() == items_.capacity()) {
                grow();
            }
            items_.push_back(value);
            return true;
        }
        items_[head_] = value;
        head_ = head_ + 1 == items_.size() ? 0 : head_ + 1;
        return true;
    }

    // Empties the history; its storage is kept for the entries to come.
    void clear() noexcept {
        items_.clear();
        head_ = 0;
    }

    // The entry a push onto the full history would drop (the oldest); only valid when full().
    const T& oldest() const noexcept { return (*this)[0]; }
    bool full() const noexcept { return window_ != 0 && items_.size() == window_; }

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    std::size_t window() const noexcept { return window_; }

    // The i-th entry from the oldest, i < size().
    const T& operator[](std::size_t i) const noexcept { return items_[index(i)]; }
    T& operator[](std::size_t i) noexcept { return items_[index(i)]; }
    const T& front() const noexcept { return (*this)[0]; }
    const T& back() const noexcept { return (*this)[items_.size() - 1]; }
    T& back() noexcept { return (*this)[items_.size() - 1]; }

    // Calls f(entry) for every entry from the oldest to the newest.
    template <typename F>
    void for_each(F&& f) const {
        for (std::size_t i = head_; i < items_.size(); ++i) {
            f(items_[i]);
        }
        for (std::size_t i = 0; i < head_; ++i) {
            f(items_[i]);
        }
    }

    // Calls f(entry) for the newest `count` entries (all when count >= size()), oldest first.
    template <typename F>
    void for_each_newest(std::size_t count, F&& f) const {
        const std::size_t n = items_.size();
        for (std::size_t i = count >= n ? 0 : n - count; i < n; ++i) {
            f((*this)[i]);
        }
    }

    // Bytes of storage held (for memory accounting in benchmarks).
    std::size_t storage_bytes() const noexcept { return items_.capacity() * sizeof(T); }

  private:
    void grow() { items_.reserve(next_history_capacity(items_.size(), window_)); }

    std::size_t index(std::size_t i) const noexcept {
        std::size_t at = head_ + i;
        return at >= items_.size() ? at - items_.size() : at;
    }

    std::vector<T> items_;
    // 32-bit bookkeeping keeps the history to 32 bytes next to its storage.
    std::uint32_t head_ = 0;  // position of the oldest entry once the history is full
    std::uint32_t window_ = 0;
};

}  // namespace qx
