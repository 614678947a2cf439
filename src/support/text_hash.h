// A fast non-cryptographic hash of short texts for in-memory hash tables (never stored, never
// compared across processes). It reads eight bytes at a time and mixes each word with a
// multiply, so instrument names of a few bytes hash in a handful of instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qx {

namespace text_hash_detail {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;

inline std::uint64_t mix(std::uint64_t h, std::uint64_t word) noexcept {
    h ^= word;
    h *= kMul;
    return h ^ (h >> 29);
}

}  // namespace text_hash_detail

// Continues `seed` over `text`; the length takes part, so ("ab", "c") and ("a", "bc") differ
// when hashed one after the other.
inline std::uint64_t hash_text(std::string_view text, std::uint64_t seed = 0) noexcept {
    using text_hash_detail::mix;
    std::uint64_t h = mix(seed, text.size() + 0x2545F4914F6CDD1Dull);
    const char* p = text.data();
    std::size_t n = text.size();
    while (n >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = mix(h, word);
        p += 8;
        n -= 8;
    }
    if (n != 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = mix(h, word);
    }
    return h;
}

}  // namespace qx
