// Numbers a C-interface program passes as extra arguments and configuration: a selector byte
// picks a boundary (0, 1, the sanitising ceiling and one past it, the type's extremes) or takes
// the raw value from the input, so the edges are reached far more often than by chance.
#pragma once

#include <cstdint>
#include <limits>

#include "common/byte_reader.h"

namespace qx_fuzz::c_api {

// The ceiling the engine applies to analytics windows and capacities.
inline constexpr std::uint32_t kWindowCeiling = 1000000;

inline std::uint32_t fuzzed_u32(ByteReader& in) {
    switch (in.u8() % 8) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return kWindowCeiling;
        case 3:
            return kWindowCeiling + 1;
        case 4:
            return std::numeric_limits<std::uint32_t>::max();
        case 5:
            return in.u8();
        default:
            return in.u32();
    }
}

inline std::uint64_t fuzzed_u64(ByteReader& in) {
    switch (in.u8() % 8) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 1000000000ull;
        case 3:
            return std::numeric_limits<std::uint64_t>::max();
        case 4:
            return std::numeric_limits<std::uint64_t>::max() / 2 + 1;
        case 5:
            return in.u16();
        default:
            return in.u64();
    }
}

inline std::int64_t fuzzed_i64(ByteReader& in) {
    switch (in.u8() % 8) {
        case 0:
            return 0;
        case 1:
            return -1;
        case 2:
            return std::numeric_limits<std::int64_t>::min();
        case 3:
            return std::numeric_limits<std::int64_t>::max();
        case 4:
            return -static_cast<std::int64_t>(in.u16());
        case 5:
            return in.u16();
        default:
            return in.i64();
    }
}

}  // namespace qx_fuzz::c_api
