// What the engine needs to set up its market-data write-ahead log, and what setting it up,
// flushing it or shutting it down can fail with.
#pragma once

#include <variant>

#include "persist/market_data_segmented/segmented_config.h"
#include "persist/market_data_writer/writer.h"
#include "persist/market_data_writer/writer_errors.h"
#include "persist/wal_io_error.h"
#include "runtime/engine/market_data_persistence.h"
#include "support/expected.h"

namespace qx {

// The log's own settings, its background writer's, and what a refused event means.
struct MarketDataWalSettings {
    persist::wal::SegmentedMarketDataWalConfig log;
    persist::wal::BoundedMarketDataWriterConfig writer;
    MarketDataFailureAction failure_action = MarketDataFailureAction::MarkDegraded;
};

// A request the engine's current state does not allow ("market-data persistence is already
// configured", say). The text is a literal.
struct MarketDataWalRefusal {
    const char* text;
};

// A refusal, a writer that cannot start, or a writer that cannot flush or shut down.
using MarketDataWalError = std::variant<MarketDataWalRefusal, persist::wal::Error,
                                        persist::wal::MarketDataWriterControlError>;

using MarketDataWalResult = Expected<void, MarketDataWalError>;

}  // namespace qx
