/*
 * Drains market-data events from an adapter through a circuit breaker and a per-poll cap, reusing
 * one internal buffer across polls. drain checks the breaker, polls into the buffer, records the
 * outcome on the breaker, trims the buffer to the cap and swaps it out to the caller.
 * backpressure_error turns a Drained result into a message.
 */
#include "runtime/engine/poll_loop.h"

#include <string>

#include "support/saturating.h"

namespace qx {

RuntimeResult<PollLoop::Drained> PollLoop::drain(MarketDataAdapter& adapter, std::uint64_t now_ns,
                                                 std::vector<RawEvent>& events) {
    if (breaker_.is_open_at(now_ns)) {
        return Unexpected(RuntimeError::adapter(
            "circuit_open: cooldown_ms=" + std::to_string(breaker_.cooldown_ms) +
            " consecutive_failures=" + std::to_string(breaker_.consecutive_failures)));
    }
    // The buffer must be cleared here because the swap at the end leaves the caller's previous
    // vector in buffer_.
    buffer_.clear();
    if (auto polled = adapter.poll(buffer_); !polled) {
        breaker_.record_failure(now_ns);
        return Unexpected(RuntimeError::adapter(polled.error().display()));
    }
    breaker_.record_success();

    Drained result;
    result.drained = buffer_.size();
    // Example: with a cap of 100 and 130 events polled, dropped is 30 and the first 100 events are
    // kept.
    if (max_per_poll_ && result.drained > *max_per_poll_) {
        result.dropped = result.drained - *max_per_poll_;
        buffer_.resize(static_cast<std::size_t>(*max_per_poll_));
        dropped_events_ = sat_add(dropped_events_, result.dropped);
    }
    // Swapping hands the events over without copying them.
    events.swap(buffer_);
    return result;
}

void PollLoop::discard(MarketDataAdapter& adapter) {
    buffer_.clear();
    (void)adapter.poll(buffer_);
    buffer_.clear();
}

RuntimeError PollLoop::backpressure_error(const Drained& drained, std::uint64_t kept) const {
    return RuntimeError::backpressure(
        "backpressure: drained_events=" + std::to_string(drained.drained) + " processed_events=" +
        std::to_string(kept) + " dropped_events=" + std::to_string(drained.dropped) +
        " max_events_per_poll=" + std::to_string(max_per_poll_.value_or(0)));
}

}  // namespace qx
