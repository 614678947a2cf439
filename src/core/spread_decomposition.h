// Splits the spread into its adverse-selection, order-processing and inventory parts from the
// mean effective, realised and quoted spreads of recent trades, with the share of informed
// trading that the adverse-selection part implies.
#pragma once

#include <cstddef>

#include "core/bounded_history.h"

namespace qx {

struct SpreadDecompositionSnapshot {
    double adverse_selection = 0.0;
    double order_processing_cost = 0.0;
    double inventory_component = 0.0;
    double pin = 0.0;

    friend bool operator==(const SpreadDecompositionSnapshot&,
                           const SpreadDecompositionSnapshot&) = default;
};

class SpreadDecomposition {
  public:
    explicit SpreadDecomposition(std::size_t window) : samples_(window) {}

    // One trade's effective, realised and quoted spreads in basis points.
    void on_spread(double effective_bps, double realised_bps, double quoted_bps);

    // All zero with no trades. The three components are never negative; pin is 0 when its
    // denominator is not positive.
    SpreadDecompositionSnapshot snapshot() const noexcept;

    std::size_t size() const noexcept { return samples_.size(); }
    std::size_t storage_bytes() const noexcept { return samples_.storage_bytes(); }

  private:
    struct Sample {
        double effective;
        double realised;
        double quoted;
    };
    BoundedHistory<Sample> samples_;
};

}  // namespace qx
