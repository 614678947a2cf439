// The poll loop's own state: the per-poll event cap, the circuit breaker around the adapter,
// and the count of events the cap dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "adapters/market_data_adapter.h"
#include "adapters/raw_event.h"
#include "runtime/config/runtime_error.h"
#include "runtime/engine/poll_settings.h"

namespace qx {

class PollLoop {
  public:
    PollLoop(std::optional<std::uint64_t> max_per_poll, CircuitBreakerState breaker)
        : max_per_poll_(max_per_poll), breaker_(breaker) {}

    // What one drain took from the adapter: all it returned, and how many the cap dropped.
    struct Drained {
        std::uint64_t drained = 0;
        std::uint64_t dropped = 0;
    };

    // One drain at `now_ns`: refused while the breaker is open; otherwise the adapter is polled
    // (a failure counts towards the breaker, a success closes it), the events beyond the cap are
    // dropped and counted, and the kept ones are swapped into `events`, which is left as it was
    // on an error.
    RuntimeResult<Drained> drain(MarketDataAdapter& adapter, std::uint64_t now_ns,
                                 std::vector<RawEvent>& events);
    // Polls the adapter once and discards what it returns.
    void discard(MarketDataAdapter& adapter);
    // The error of a drain that dropped events after `kept` were processed.
    RuntimeError backpressure_error(const Drained& drained, std::uint64_t kept) const;

    std::optional<std::uint64_t> max_events_per_poll() const noexcept { return max_per_poll_; }
    const CircuitBreakerState& circuit_breaker() const noexcept { return breaker_; }
    std::uint64_t dropped_events() const noexcept { return dropped_events_; }

  private:
    std::optional<std::uint64_t> max_per_poll_;
    CircuitBreakerState breaker_;
    std::uint64_t dropped_events_ = 0;
    std::vector<RawEvent> buffer_;  // reused by every poll
};

}  // namespace qx
