// FNV-1a hashes, 32 and 64 bit. The market-data formats checksum with the 32-bit variant, the
// execution formats with the 64-bit one. Both can be extended piece by piece: hashing a buffer
// in several calls gives the same value as hashing it in one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx {

inline constexpr std::uint32_t kFnv1a32Offset = 0x811C9DC5u;
inline constexpr std::uint32_t kFnv1a32Prime = 0x01000193u;
inline constexpr std::uint64_t kFnv1a64Offset = 0xCBF29CE484222325ull;
inline constexpr std::uint64_t kFnv1a64Prime = 0x00000100000001B3ull;

// Continues the 32-bit hash `h` over `size` bytes.
inline std::uint32_t fnv1a32_extend(std::uint32_t h, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= kFnv1a32Prime;
    }
    return h;
}

// Continues the 32-bit hash `h` over `count` zero bytes.
inline std::uint32_t fnv1a32_extend_zeros(std::uint32_t h, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        h *= kFnv1a32Prime;  // h ^ 0 == h
    }
    return h;
}

inline std::uint32_t fnv1a32(const void* data, std::size_t size) noexcept {
    return fnv1a32_extend(kFnv1a32Offset, data, size);
}

inline std::uint32_t fnv1a32(std::string_view text) noexcept {
    return fnv1a32(text.data(), text.size());
}

// Continues the 64-bit hash `h` over `size` bytes.
inline std::uint64_t fnv1a64_extend(std::uint64_t h, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= kFnv1a64Prime;
    }
    return h;
}

inline std::uint64_t fnv1a64_extend_zeros(std::uint64_t h, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        h *= kFnv1a64Prime;
    }
    return h;
}

inline std::uint64_t fnv1a64(const void* data, std::size_t size) noexcept {
    return fnv1a64_extend(kFnv1a64Offset, data, size);
}

inline std::uint64_t fnv1a64(std::string_view text) noexcept {
    return fnv1a64(text.data(), text.size());
}

// FNV-1a 64 of several independent byte ranges at once. Each hash is a chain of dependent
// multiplies, so one range alone runs at the multiplier's latency; interleaving ranges keeps
// several chains in flight. The ranges are hashed together over their common length, then the
// ones left over pairwise, then the last alone.
template <std::size_t K>
inline void fnv1a64_many(const unsigned char* const (&data)[K], const std::size_t (&size)[K],
                         std::uint64_t (&out)[K]) noexcept {
    std::size_t common = size[0];
    for (std::size_t k = 0; k < K; ++k) {
        out[k] = kFnv1a64Offset;
        common = size[k] < common ? size[k] : common;
    }
    for (std::size_t i = 0; i < common; ++i) {
        for (std::size_t k = 0; k < K; ++k) {
            out[k] = (out[k] ^ data[k][i]) * kFnv1a64Prime;
        }
    }
    std::size_t pos[K];
    for (std::size_t k = 0; k < K; ++k) {
        pos[k] = common;
    }
    while (true) {
        std::size_t a = K;
        std::size_t b = K;
        for (std::size_t k = 0; k < K; ++k) {
            if (pos[k] < size[k]) {
                (a == K ? a : b) = k;
                if (b != K) {
                    break;
                }
            }
        }
        if (a == K) {
            return;
        }
        if (b == K) {
            out[a] = fnv1a64_extend(out[a], data[a] + pos[a], size[a] - pos[a]);
            return;
        }
        const std::size_t n = std::min(size[a] - pos[a], size[b] - pos[b]);
        std::uint64_t ha = out[a];
        std::uint64_t hb = out[b];
        const unsigned char* pa = data[a] + pos[a];
        const unsigned char* pb = data[b] + pos[b];
        for (std::size_t i = 0; i < n; ++i) {
            ha = (ha ^ pa[i]) * kFnv1a64Prime;
            hb = (hb ^ pb[i]) * kFnv1a64Prime;
        }
        out[a] = ha;
        out[b] = hb;
        pos[a] += n;
        pos[b] += n;
    }
}

}  // namespace qx
