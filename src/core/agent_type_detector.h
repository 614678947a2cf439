// Participant-type scores of an instrument from recent trade sizes and bid-side book churn.
//
// Each trade pushes its size with the bid cancellation and arrival rates of the book at that
// moment; the snapshot scores the retail share of trades (`irp`), informed trading from churn
// (`ipin`), informed trading from size (`ivpin`) and how much cancelling outweighs arriving
// (`hft_reflexivity`). The history holds the last `window` trades; a window of 0 ignores input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bounded_history.h"

namespace qx {

struct AgentTypeSnapshot {
    double irp = 0.0;
    double ipin = 0.0;
    double ivpin = 0.0;
    double hft_reflexivity = 0.0;

    friend bool operator==(const AgentTypeSnapshot&, const AgentTypeSnapshot&) = default;
};

class AgentTypeDetector {
  public:
    explicit AgentTypeDetector(std::size_t window) : history_(window) {}

    void on_event(std::int64_t size, double cancel_rate, double arrival_rate) {
        history_.push({static_cast<double>(size), cancel_rate, arrival_rate});
    }

    // All four scores 0 until more than four trades are held.
    AgentTypeSnapshot snapshot() const;

    std::size_t size() const noexcept { return history_.size(); }
    std::size_t storage_bytes() const noexcept { return history_.storage_bytes(); }

  private:
    struct Entry {
        double size;
        double cancel_rate;
        double arrival_rate;
    };

    BoundedHistory<Entry> history_;
};

}  // namespace qx
