// The errors of reading records of the order manager's write-ahead log. BufferTooSmall and
// PayloadTooLarge belong to writing records; the decoder never produces them.
#pragma once

#include <cstdint>
#include <string>

namespace qx::exec {

enum class WalChecksumField : std::uint8_t { Header, Payload };

struct ExecutionWalError {
    enum class Kind : std::uint8_t {
        BufferTooSmall,       // a = required, b = actual
        PayloadTooLarge,      // a = length, b = limit
        InvalidMagic,         // a = the four bytes as a little-endian u32
        UnsupportedVersion,   // a = found, b = expected
        InvalidHeaderLength,  // a = found, b = expected
        UnknownRecordKind,    // a = found
        ChecksumMismatch,     // field, a = stored (expected), b = computed (actual)
        TruncatedFrame,       // a = required, b = actual
        SequenceRegressed,    // a = previous, b = current
        SequenceGap,          // a = expected, b = actual
    };

    Kind kind = Kind::TruncatedFrame;
    WalChecksumField field = WalChecksumField::Header;
    std::uint64_t a = 0;
    std::uint64_t b = 0;

    static constexpr ExecutionWalError of(Kind kind, std::uint64_t a,
                                          std::uint64_t b = 0) noexcept {
        ExecutionWalError e;
        e.kind = kind;
        e.a = a;
        e.b = b;
        return e;
    }
    static constexpr ExecutionWalError checksum_mismatch(WalChecksumField field,
                                                         std::uint64_t expected,
                                                         std::uint64_t actual) noexcept {
        ExecutionWalError e = of(Kind::ChecksumMismatch, expected, actual);
        e.field = field;
        return e;
    }

    // e.g. "truncated WAL frame: required 80, actual 79",
    // "Payload checksum mismatch: expected 0x1f, actual 0xcbf29ce484222325".
    std::string message() const;

    friend bool operator==(const ExecutionWalError&, const ExecutionWalError&) = default;
};

}  // namespace qx::exec
