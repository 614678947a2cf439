// Highest and lowest of the last `window` values pushed, without keeping those values: two
// monotonic queues hold only the values that can still become the highest (each larger than
// every later one) or the lowest (each smaller than every later one). Push is amortised
// constant work; reading is constant. Memory grows with the number of distinct candidates,
// at most the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

class SlidingExtremes {
  public:
    explicit SlidingExtremes(std::size_t window) : window_(window) {}

    void push(std::int64_t value) {
        if (window_ == 0) {
            return;
        }
        const Candidate c{pushed_, value};
        ++pushed_;
        // A later value equal to an older one outlives it, so the older one is dropped too.
        highs_.push(c, [](std::int64_t v, std::int64_t older) { return v >= older; });
        lows_.push(c, [](std::int64_t v, std::int64_t older) { return v <= older; });
        if (pushed_ > window_) {
            const std::uint64_t first = pushed_ - window_;
            highs_.drop_before(first);
            lows_.drop_before(first);
        }
    }

    // Values in the window: min(pushed, window).
    std::size_t count() const noexcept { return pushed_ < window_ ? pushed_ : window_; }
    bool empty() const noexcept { return count() == 0; }
    // Only when !empty().
    std::int64_t highest() const noexcept { return highs_.front().value; }
    std::int64_t lowest() const noexcept { return lows_.front().value; }

    std::size_t storage_bytes() const noexcept {
        return highs_.storage_bytes() + lows_.storage_bytes();
    }

  private:
    struct Candidate {
        std::uint64_t index = 0;
        std::int64_t value = 0;
    };

    // Candidates in push order; the front is the extreme of the window.
    class Queue {
      public:
        // Pushes `c` after dropping the candidates it supersedes (`beats(c, older)`).
        template <typename Beats>
        void push(Candidate c, Beats beats) {
            while (items_.size() > head_ && beats(c.value, items_.back().value)) {
                items_.pop_back();
            }
            items_.push_back(c);
        }
        // Drops candidates pushed before `first_index` (the front is the oldest).
        void drop_before(std::uint64_t first_index) {
            if (items_[head_].index < first_index) {
                ++head_;  // one push moves the window by one: at most one candidate leaves
                if (head_ >= 32 && head_ >= items_.size() - head_) {
                    compact();
                }
            }
        }
        const Candidate& front() const noexcept { return items_[head_]; }
        std::size_t storage_bytes() const noexcept { return items_.capacity() * sizeof(Candidate); }

      private:
        void compact();

        std::vector<Candidate> items_;
        std::size_t head_ = 0;
    };

    Queue highs_;
    Queue lows_;
    std::uint64_t pushed_ = 0;
    std::size_t window_ = 0;
};

}  // namespace qx
