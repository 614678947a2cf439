#include "replay/event_stream.h"

#include <algorithm>
#include <utility>

namespace replay {

bool EventStream::admit(const ReplayEvent& e) {
    if (e.ts_recv_ns < context_.handed_out_ns) {
        context_.error = ReadError{
            ReadFailure::OutOfOrder,
            position() + ": receive time " + std::to_string(e.ts_recv_ns) + " is earlier than " +
                std::to_string(context_.handed_out_ns) +
                ", already replayed: the rows are out of receive-time order by more than " +
                std::to_string(kReorderRows) +
                " rows (--in-memory sorts inputs of any order, in memory)"};
        return false;
    }
    // Full storage: cut the spent front away when that frees at least half of it, else let it
    // grow. It grows to twice the window for a long input, so the front is cut once every
    // kReorderRows events rather than at every one; a short input keeps only what it holds.
    if (window_.size() == window_.capacity() && head_ > 0 && 2 * head_ >= window_.capacity()) {
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    if (head_ == window_.size() || window_.back().ts_recv_ns <= e.ts_recv_ns) {
        window_.push_back(e);
        return true;
    }
    // Out of order within the window: after every pending event of the same or an earlier
    // receive time, so equal times keep file order.
    const auto at = std::upper_bound(
        window_.begin() + static_cast<std::ptrdiff_t>(head_), window_.end(), e.ts_recv_ns,
        [](std::uint64_t ts, const ReplayEvent& w) { return ts < w.ts_recv_ns; });
    window_.insert(at, e);
    return true;
}

bool EventStream::bad_row(const std::string& file, std::uint64_t line, std::string why,
                          bool unterminated) {
    Input& input = context_.input;
    if (unterminated) {
        ++input.incomplete_rows;
        input.note_bad_row({file, line, "incomplete last row: " + why});
        return true;
    }
    if (context_.rules.strict) {
        context_.error =
            ReadError{ReadFailure::StrictRow, file + ":" + std::to_string(line) + ": " + why};
        return false;
    }
    ++input.skipped_rows;
    input.note_bad_row({file, line, std::move(why)});
    return true;
}

bool EventStream::fill() {
    ReplayEvent e;
    while (!ended_ && window_.size() - head_ < kReorderRows) {
        if (!read_event(e)) {
            ended_ = true;
            return !context_.error;
        }
        if (!admit(e)) {
            ended_ = true;
            return false;
        }
    }
    return true;
}

bool EventStream::pop() {
    if (++head_ == window_.size()) {
        window_.clear();
        head_ = 0;
    }
    return fill();
}

bool EventStream::drain(std::vector<ReplayEvent>& out) {
    ReplayEvent e;
    while (read_event(e)) {
        out.push_back(e);
    }
    ended_ = true;
    return !context_.error;
}

}  // namespace replay
