/*
 * Turns a WAL error into readable text: each kind picks a fixed sentence and fills in its two
 * numbers, in decimal or, for the magic and checksums, in hexadecimal.
 */
#include "execution_core/execution_wal_error.h"

#include <cstdio>

namespace qx::exec {
namespace {

std::string dec(std::uint64_t v) {
    return std::to_string(v);
}

std::string hex(std::uint64_t v) {
    // Sized for "0x", at most sixteen hex digits and the terminator: nineteen bytes.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

std::string ExecutionWalError::message() const {
    switch (kind) {
        case Kind::BufferTooSmall:
            return "buffer too small: required " + dec(a) + ", actual " + dec(b);
        case Kind::PayloadTooLarge:
            return "WAL payload length " + dec(a) + " exceeds limit " + dec(b);
        case Kind::InvalidMagic:
            return "invalid WAL magic " + hex(a);
        case Kind::UnsupportedVersion:
            return "unsupported WAL version " + dec(a) + "; expected " + dec(b);
        case Kind::InvalidHeaderLength:
            return "invalid WAL header length " + dec(a) + "; expected " + dec(b);
        case Kind::UnknownRecordKind:
            return "unknown WAL record kind " + dec(a);
        case Kind::ChecksumMismatch:
            return std::string(field == WalChecksumField::Header ? "Header" : "Payload") +
                   " checksum mismatch: expected " + hex(a) + ", actual " + hex(b);
        case Kind::TruncatedFrame:
            // TruncatedFrame leaves the switch and shares the final return, which also covers a
            // kind value outside the enumeration.
            break;
        case Kind::SequenceRegressed:
            return "WAL sequence regressed from " + dec(a) + " to " + dec(b);
        case Kind::SequenceGap:
            return "WAL sequence gap: expected " + dec(a) + ", actual " + dec(b);
    }
    return "truncated WAL frame: required " + dec(a) + ", actual " + dec(b);
}

}  // namespace qx::exec
