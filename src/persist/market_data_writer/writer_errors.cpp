/*
 * Builds the text of both error kinds. A Codec refusal uses the codec error's own message, and a
 * Persistence failure appends the failure's detail. The text after each switch covers values
 * outside the listed kinds. to_status maps every control error to an Io status carrying that
 * message.
 */
#include "persist/market_data_writer/writer_errors.h"

namespace qx::persist::wal {

std::string NormalizedMarketDataWriterTryError::message() const {
    switch (kind) {
        case TryErrorKind::QueueFull:
            return "normalized market-data record queue is full";
        case TryErrorKind::PayloadByteQueueFull:
            return "normalized market-data payload-byte queue is full";
        case TryErrorKind::PayloadTooLarge:
            return "normalized market-data payload exceeds configured maximum";
        case TryErrorKind::Codec:
            return codec.message();
        case TryErrorKind::Stopped:
            return "normalized market-data writer is stopped";
    }
    return "normalized market-data writer refused the record";
}

std::string MarketDataWriterControlError::message() const {
    switch (kind) {
        case ControlErrorKind::Stopped:
            return "market-data WAL worker stopped";
        case ControlErrorKind::Persistence:
            return "market-data WAL persistence failed: " + detail;
        case ControlErrorKind::Panicked:
            return "market-data WAL worker panicked";
    }
    return "market-data WAL worker failed";
}

qx::Status to_status(const MarketDataWriterControlError& error) {
    return {StatusCode::Io, error.message()};
}

}  // namespace qx::persist::wal
