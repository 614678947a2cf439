// One input file (or write-ahead log) read as a stream of events in receive-time order.
//
// Rows are read ahead into a window of up to kReorderRows events kept in receive-time order,
// so a file whose rows are slightly out of order (a recorder that stamps receive times before
// it takes its write lock) is replayed in order. A row that arrives later than that - its
// receive time earlier than an event already handed out - cannot be put back in place: the
// read fails with ReadFailure::OutOfOrder, naming the file and row (qx-replay --in-memory
// sorts inputs of any order instead). Equal receive times keep file order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replay/file_pool.h"
#include "replay/input.h"
#include "replay/replay_event.h"

namespace replay {

// Events a stream reads ahead of the one it hands out: the reach of its reordering.
inline constexpr std::size_t kReorderRows = 512;

// What every stream of one replay shares; only the thread that reads the streams touches it.
struct ReadContext {
    Input& input;  // instruments, bad rows, warnings
    ReadRules rules;
    // Receive time of the last event handed out of any stream: no later row may be earlier.
    std::uint64_t handed_out_ns = 0;
    std::uint64_t bytes_read = 0;    // bytes of all inputs consumed so far
    std::optional<ReadError> error;  // why reading stopped, once it has
    FilePool files{};                // the descriptors the streams' files share
};

class EventStream {
  public:
    explicit EventStream(ReadContext& context) : context_(context) {}
    virtual ~EventStream() = default;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Reads ahead until the window is full or the input ends; false when reading failed
    // (the context's error says why).
    bool fill();
    // The earliest pending event, or null once the stream is spent.
    const ReplayEvent* front() const noexcept {
        return head_ < window_.size() ? &window_[head_] : nullptr;
    }
    // Drops the front event and reads ahead; false when reading failed.
    bool pop();
    // Appends every event of the input, in file order, to `out` (no window, no order check);
    // false when reading failed.
    bool drain(std::vector<ReplayEvent>& out);

    // Bytes of the input, for progress.
    virtual std::uint64_t size_bytes() const = 0;

  protected:
    // The next event in file order: true with `e` filled; false at the end of the input or on
    // failure (then the context's error is set). Bad rows are handled here.
    virtual bool read_event(ReplayEvent& e) = 0;
    // Where the event last read came from, for messages: "file:line" or "root: record N".
    virtual std::string position() const = 0;

    // A row of `file` at `line` that is not one, and why. Under ReadRules::strict it ends the
    // read (ReadFailure::StrictRow) and false is returned; otherwise it is skipped, counted and
    // listed. A last line without its line feed (`unterminated`) is a row its writer has not
    // finished: counted apart as incomplete, also under strict. Every reader of text files
    // reports its bad rows here, so they follow one set of rules.
    bool bad_row(const std::string& file, std::uint64_t line, std::string why, bool unterminated);

    ReadContext& context_;

  private:
    bool admit(const ReplayEvent& e);

    std::vector<ReplayEvent> window_;  // pending events from head_ on, in receive-time order
    std::size_t head_ = 0;
    bool ended_ = false;
};

using Streams = std::vector<std::unique_ptr<EventStream>>;

}  // namespace replay
