/*
 * Keeps a binary min-heap of stream indices, keyed by each stream's front receive time, with ties
 * going to the lower index. start fills every stream and builds the heap. next takes the root's
 * event, advances that stream and restores the heap.
 */
#include "replay/event_merge.h"

#include <utility>

namespace replay {

bool EventMerge::before(std::uint32_t a, std::uint32_t b) const noexcept {
    const std::uint64_t ta = streams_[a]->front()->ts_recv_ns;
    const std::uint64_t tb = streams_[b]->front()->ts_recv_ns;
    return ta < tb || (ta == tb && a < b);
}

void EventMerge::sift_down(std::size_t at) noexcept {
    const std::size_t n = heap_.size();
    for (;;) {
        std::size_t least = at;
        const std::size_t left = 2 * at + 1;
        if (left < n && before(heap_[left], heap_[least])) {
            least = left;
        }
        if (left + 1 < n && before(heap_[left + 1], heap_[least])) {
            least = left + 1;
        }
        if (least == at) {
            return;
        }
        std::swap(heap_[at], heap_[least]);
        at = least;
    }
}

bool EventMerge::start() {
    heap_.clear();
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        if (!streams_[i]->fill()) {
            return false;
        }
        if (streams_[i]->front() != nullptr) {
            heap_.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // Bottom-up heapify from the last parent: with 5 streams, i runs 1, then 0.
    for (std::size_t i = heap_.size() / 2; i-- > 0;) {
        sift_down(i);
    }
    return true;
}

bool EventMerge::next(ReplayEvent& out) {
    if (heap_.empty()) {
        return false;
    }
    EventStream& top = *streams_[heap_[0]];
    out = *top.front();
    // Recorded so that each stream's read-ahead refuses a later row earlier than this.
    context_.handed_out_ns = out.ts_recv_ns;
    if (!top.pop()) {
        heap_.clear();  // `out` still goes out; the next call ends the merge
        return true;
    }
    // A spent stream leaves the heap; otherwise its new front may be later, so the root sinks.
    if (top.front() == nullptr) {
        heap_[0] = heap_.back();
        heap_.pop_back();
    }
    if (!heap_.empty()) {
        sift_down(0);
    }
    return true;
}

}  // namespace replay
