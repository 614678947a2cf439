// Variable-length unsigned integers (seven bits a byte, low group first, high bit = more
// follows) and the zigzag mapping that gives small signed values short encodings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::varint {

// The longest encoding of a 64-bit value.
constexpr std::size_t kMaxBytes = 10;

// Writes `value` at `out` (room for kMaxBytes) and returns the end of what was written.
inline std::uint8_t* put(std::uint8_t* out, std::uint64_t value) noexcept {
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}

// Reads one value written by put() from trusted bytes and advances `in` past it.
inline std::uint64_t get(const std::uint8_t*& in) noexcept {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        const std::uint8_t byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    return value;
}

constexpr std::uint64_t zigzag(std::int64_t value) noexcept {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

constexpr std::int64_t unzigzag(std::uint64_t value) noexcept {
    return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
}

}  // namespace qx::varint
