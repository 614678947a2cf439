// FNV-1a hashes, 32 and 64 bit. The market-data formats checksum with the 32-bit variant, the
// execution formats with the 64-bit one. Both can be extended piece by piece: hashing a buffer
// in several calls gives the same value as hashing it in one.
#pragma once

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

namespace detail {

// Continues two to four hashes over `n` bytes of each of their ranges, interleaved. Written
// out lane by lane so every hash stays in a register: a loop over an array of hashes would
// pass each multiply's result through memory and serialise the lanes again.
inline void fnv1a64_lanes(std::uint64_t& h0, std::uint64_t& h1, const unsigned char* p0,
                          const unsigned char* p1, std::size_t n) noexcept {
    std::uint64_t a = h0;
    std::uint64_t b = h1;
    for (std::size_t i = 0; i < n; ++i) {
        a = (a ^ p0[i]) * kFnv1a64Prime;
        b = (b ^ p1[i]) * kFnv1a64Prime;
    }
    h0 = a;
    h1 = b;
}

inline void fnv1a64_lanes(std::uint64_t& h0, std::uint64_t& h1, std::uint64_t& h2,
                          const unsigned char* p0, const unsigned char* p1, const unsigned char* p2,
                          std::size_t n) noexcept {
    std::uint64_t a = h0;
    std::uint64_t b = h1;
    std::uint64_t c = h2;
    for (std::size_t i = 0; i < n; ++i) {
        a = (a ^ p0[i]) * kFnv1a64Prime;
        b = (b ^ p1[i]) * kFnv1a64Prime;
        c = (c ^ p2[i]) * kFnv1a64Prime;
    }
    h0 = a;
    h1 = b;
    h2 = c;
}

inline void fnv1a64_lanes(std::uint64_t& h0, std::uint64_t& h1, std::uint64_t& h2,
                          std::uint64_t& h3, const unsigned char* p0, const unsigned char* p1,
                          const unsigned char* p2, const unsigned char* p3,
                          std::size_t n) noexcept {
    std::uint64_t a = h0;
    std::uint64_t b = h1;
    std::uint64_t c = h2;
    std::uint64_t d = h3;
    for (std::size_t i = 0; i < n; ++i) {
        a = (a ^ p0[i]) * kFnv1a64Prime;
        b = (b ^ p1[i]) * kFnv1a64Prime;
        c = (c ^ p2[i]) * kFnv1a64Prime;
        d = (d ^ p3[i]) * kFnv1a64Prime;
    }
    h0 = a;
    h1 = b;
    h2 = c;
    h3 = d;
}

}  // namespace detail

// FNV-1a 64 of several independent byte ranges at once. Each hash is a chain of dependent
// multiplies, so one range alone runs at the multiplier's latency; interleaving ranges keeps
// several chains in flight. The ranges are hashed in rounds of up to four at a time, each round
// over the shortest remainder among them, until all are done.
template <std::size_t K>
inline void fnv1a64_many(const unsigned char* const (&data)[K], const std::size_t (&size)[K],
                         std::uint64_t (&out)[K]) noexcept {
    std::size_t pos[K];
    for (std::size_t k = 0; k < K; ++k) {
        out[k] = kFnv1a64Offset;
        pos[k] = 0;
    }
    for (;;) {
        std::size_t lane[4] = {0, 0, 0, 0};
        std::size_t lanes = 0;
        std::size_t n = 0;
        for (std::size_t k = 0; k < K && lanes < 4; ++k) {
            if (pos[k] < size[k]) {
                const std::size_t left = size[k] - pos[k];
                n = lanes == 0 || left < n ? left : n;
                lane[lanes++] = k;
            }
        }
        const std::size_t l0 = lane[0];
        const std::size_t l1 = lane[1];
        const std::size_t l2 = lane[2];
        const std::size_t l3 = lane[3];
        switch (lanes) {
            case 0:
                return;
            case 1:
                out[l0] = fnv1a64_extend(out[l0], data[l0] + pos[l0], n);
                break;
            case 2:
                detail::fnv1a64_lanes(out[l0], out[l1], data[l0] + pos[l0], data[l1] + pos[l1], n);
                break;
            case 3:
                detail::fnv1a64_lanes(out[l0], out[l1], out[l2], data[l0] + pos[l0],
                                      data[l1] + pos[l1], data[l2] + pos[l2], n);
                break;
            default:
                detail::fnv1a64_lanes(out[l0], out[l1], out[l2], out[l3], data[l0] + pos[l0],
                                      data[l1] + pos[l1], data[l2] + pos[l2], data[l3] + pos[l3],
                                      n);
                break;
        }
        for (std::size_t i = 0; i < lanes; ++i) {
            pos[lane[i]] += n;
        }
    }
}

}  // namespace qx
