// Takes typed values off the front of a fuzz input. Reading past the end yields zeros and empty
// texts, so a target never has to check lengths before it reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qx_fuzz {

class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const noexcept { return pos_ >= size_; }
    std::size_t remaining() const noexcept { return size_ - pos_; }

    template <typename T>
    T take() noexcept {
        T v{};
        const std::size_t n = std::min(sizeof(T), remaining());
        if (n > 0) {
            std::memcpy(&v, data_ + pos_, n);
            pos_ += n;
        }
        return v;
    }
    std::uint8_t u8() noexcept { return take<std::uint8_t>(); }
    std::uint16_t u16() noexcept { return take<std::uint16_t>(); }
    std::uint32_t u32() noexcept { return take<std::uint32_t>(); }
    std::uint64_t u64() noexcept { return take<std::uint64_t>(); }
    std::int64_t i64() noexcept { return take<std::int64_t>(); }

    // Up to `n` bytes as text (fewer at the end of the input).
    std::string bytes(std::size_t n) {
        n = std::min(n, remaining());
        std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }
    // A text whose length is the next byte.
    std::string short_text() { return bytes(u8()); }
    // Everything that is left.
    std::string rest() { return bytes(remaining()); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace qx_fuzz
