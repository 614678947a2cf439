/*
 * Gives each TWAP algorithm error a fixed message and turns it into a Status.
 */
#include "execution_algos/algo_error.h"

namespace qx::exec {
namespace {

const char* text_of(AlgoError error) noexcept {
    switch (error) {
        case AlgoError::QuantityNotPositive:
            return "TWAP order quantity is not positive";
        case AlgoError::PriceNotPositive:
            return "TWAP order price required by the order type is not positive";
        case AlgoError::InvalidSchedule:
            return "TWAP schedule is invalid: start_ns must be before end_ns and the slice "
                   "interval above 0";
        case AlgoError::InvalidChildBounds:
            return "TWAP child bounds are invalid: min_child_qty must be positive and "
                   "max_child_qty at least min_child_qty";
        case AlgoError::ParentInactive:
            return "TWAP parent order is no longer active";
        case AlgoError::ProgressMismatch:
            // ProgressMismatch reaches the return after the switch, which also covers any value
            // outside the listed ones.
            break;
    }
    return "TWAP progress does not match the parent order";
}

}  // namespace

// Every error gets the code InvalidArgument, so only the message tells them apart.
Status to_status(AlgoError error) {
    return {StatusCode::InvalidArgument, text_of(error)};
}

}  // namespace qx::exec
