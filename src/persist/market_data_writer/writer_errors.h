// Failures of the background writer's producer and control operations.
#pragma once

#include <cstdint>
#include <string>

#include "persist/normalized_codec/codec_error.h"
#include "persist/normalized_codec/normalized_record.h"
#include "support/status.h"

namespace qx::persist::wal {

enum class TryErrorKind : std::uint8_t {
    QueueFull,
    PayloadByteQueueFull,
    PayloadTooLarge,
    Codec,
    Stopped,
};

// An admission refused; the record comes back to the caller, who may keep or drop it.
struct NormalizedMarketDataWriterTryError {
    TryErrorKind kind = TryErrorKind::Stopped;
    NormalizedMarketDataCodecError codec;  // Codec only
    NormalizedMarketDataRecord record;

    std::string message() const;
};

enum class ControlErrorKind : std::uint8_t { Stopped, Persistence, Panicked };

// A flush or shutdown that did not succeed.
struct MarketDataWriterControlError {
    ControlErrorKind kind = ControlErrorKind::Stopped;
    std::string detail;  // Persistence only: the failure's text

    static MarketDataWriterControlError stopped() { return {ControlErrorKind::Stopped, {}}; }
    static MarketDataWriterControlError persistence(std::string text) {
        return {ControlErrorKind::Persistence, std::move(text)};
    }
    static MarketDataWriterControlError panicked() { return {ControlErrorKind::Panicked, {}}; }

    std::string message() const;

    friend bool operator==(const MarketDataWriterControlError&,
                           const MarketDataWriterControlError&) = default;
};

// An I/O failure with the error's message.
qx::Status to_status(const MarketDataWriterControlError& error);

}  // namespace qx::persist::wal
