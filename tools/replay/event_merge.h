// The k-way merge of event streams by receive time: every stream is in receive-time order
// (replay/event_stream.h), and the merge hands out the earliest front event of all of them.
// Equal receive times go to the stream opened first, so they keep input order.
#pragma once

#include <cstdint>
#include <vector>

#include "replay/event_stream.h"

namespace replay {

class EventMerge {
  public:
    EventMerge(Streams& streams, ReadContext& context) : streams_(streams), context_(context) {}

    // Reads the first window of every stream; false when reading failed.
    bool start();
    // The next event in receive-time order: true with `out` filled, false at the end of every
    // stream or when reading failed (then the context's error says why).
    bool next(ReplayEvent& out);

  private:
    bool before(std::uint32_t a, std::uint32_t b) const noexcept;
    void sift_down(std::size_t at) noexcept;

    Streams& streams_;
    ReadContext& context_;
    std::vector<std::uint32_t> heap_;  // indices of the streams not yet spent, earliest on top
};

}  // namespace replay
