// The field encoding shared by log payloads and checkpoint files: little-endian integers with
// no padding, and FixedAscii fields of capacity N as one length byte followed by N bytes (the
// text, then zeros). An ExecutionSymbol is its venue (16) then its symbol (32).
//
// PayloadReader reads fields in place from a byte slice; PayloadWriter appends the canonical
// encoding (padding always zero) to a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "execution_core/execution_symbol.h"
#include "execution_core/fixed_ascii.h"
#include "execution_log/log_error.h"
#include "support/int128.h"
#include "support/little_endian.h"

// Reads one field into `target`, or returns the read's error from the enclosing decoder.
#define QX_READ_FIELD(target, expr)                       \
    do {                                                  \
        auto field_ = (expr);                             \
        if (!field_) {                                    \
            return Unexpected(std::move(field_).error()); \
        }                                                 \
        (target) = *std::move(field_);                    \
    } while (0)

namespace qx::exec {

// Bytes a FixedAscii field of capacity N takes: the length byte and N text bytes.
template <std::size_t N>
inline constexpr std::size_t kFixedFieldSize = N + 1;
inline constexpr std::size_t kSymbolFieldSize = kFixedFieldSize<16> + kFixedFieldSize<32>;

class PayloadReader {
  public:
    explicit PayloadReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::size_t position() const noexcept { return pos_; }
    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    std::span<const std::uint8_t> unread() const noexcept { return bytes_.subspan(pos_); }

    LogResult<std::uint8_t> u8() { return integer<std::uint8_t>(); }
    LogResult<std::uint16_t> u16() { return integer<std::uint16_t>(); }
    LogResult<std::uint32_t> u32() { return integer<std::uint32_t>(); }
    LogResult<std::uint64_t> u64() { return integer<std::uint64_t>(); }
    LogResult<std::int64_t> i64() { return integer<std::int64_t>(); }

    LogResult<Int128> i128() {
        if (remaining() < 16) {
            return log_failure(kTruncatedPayload);
        }
        const unsigned char* p = bytes_.data() + pos_;
        const auto lo = le::get<std::uint64_t>(p);
        const auto hi = le::get<std::uint64_t>(p + 8);
        pos_ += 16;
        return static_cast<Int128>((static_cast<UInt128>(hi) << 64) | lo);
    }

    // All N + 1 bytes must be present before the length byte is looked at; the bytes after
    // the text are ignored.
    template <std::size_t N>
    LogResult<FixedAscii<N>> fixed() {
        if (remaining() < N + 1) {
            return log_failure(kTruncatedPayload);
        }
        const unsigned char* p = bytes_.data() + pos_;
        const std::size_t len = p[0];
        if (len > N) {
            return log_failure("WAL fixed field length exceeds capacity");
        }
        const std::string_view text(reinterpret_cast<const char*>(p + 1), len);
        auto value = FixedAscii<N>::from_text(text);
        if (!value) {
            return log_failure(non_ascii_message(text));
        }
        pos_ += N + 1;
        return *value;
    }

    LogResult<ExecutionSymbol> symbol() {
        auto venue = fixed<16>();
        if (!venue) {
            return Unexpected(std::move(venue).error());
        }
        auto symbol = fixed<32>();
        if (!symbol) {
            return Unexpected(std::move(symbol).error());
        }
        return ExecutionSymbol{*venue, *symbol};
    }

    // Skips `count` bytes (a reserved field), or "truncated WAL payload".
    LogResult<void> skip(std::size_t count) {
        if (remaining() < count) {
            return log_failure(kTruncatedPayload);
        }
        pos_ += count;
        return {};
    }

    // "trailing WAL payload bytes" when anything is left after the last field.
    LogResult<void> finish() const {
        if (pos_ != bytes_.size()) {
            return log_failure(kTrailingPayloadBytes);
        }
        return {};
    }

  private:
    template <typename T>
    LogResult<T> integer() {
        if (remaining() < sizeof(T)) {
            return log_failure(kTruncatedPayload);
        }
        const T value = le::get<T>(bytes_.data() + pos_);
        pos_ += sizeof(T);
        return value;
    }

    // Text that is not valid UTF-8 gets the decoder's description; valid UTF-8 that is not
    // ASCII gets the identifier rule's message.
    static std::string non_ascii_message(std::string_view text);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class PayloadWriter {
  public:
    explicit PayloadWriter(std::vector<std::uint8_t>& out) noexcept : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { le::append(out_, v); }
    void u32(std::uint32_t v) { le::append(out_, v); }
    void u64(std::uint64_t v) { le::append(out_, v); }
    void i64(std::int64_t v) { le::append(out_, v); }
    void i128(Int128 v) {
        const auto u = static_cast<UInt128>(v);
        le::append(out_, static_cast<std::uint64_t>(u));
        le::append(out_, static_cast<std::uint64_t>(u >> 64));
    }
    void zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }

    template <std::size_t N>
    void fixed(const FixedAscii<N>& value) {
        const std::string_view text = value.text();
        out_.push_back(static_cast<std::uint8_t>(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
        out_.insert(out_.end(), N - text.size(), 0);
    }

    void symbol(const ExecutionSymbol& value) {
        fixed(value.venue);
        fixed(value.symbol);
    }

  private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace qx::exec
