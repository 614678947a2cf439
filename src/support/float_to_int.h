// Conversions from doubles to integers that cannot hit undefined behaviour: values outside the
// target range saturate at its limits and NaN gives 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qx {

// trunc(value) as a signed 64-bit integer, saturating; NaN gives 0.
inline std::int64_t saturating_trunc_i64(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; every double strictly between -2^63 and 2^63 converts.
    if (value >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace qx
