// What the engine needs to set up its market-data write-ahead log, and what setting it up,
// flushing it or shutting it down can fail with.
#pragma once

#include "persist/market_data_segmented/segmented_config.h"
#include "persist/market_data_writer/writer.h"
#include "persist/market_data_writer/writer_errors.h"
#include "persist/wal_io_error.h"
#include "runtime/engine/market_data_persistence.h"
#include "support/status.h"

namespace qx {

// The log's own settings, its background writer's, and what a refused event means.
struct MarketDataWalSettings {
    persist::wal::SegmentedMarketDataWalConfig log;
    persist::wal::BoundedMarketDataWriterConfig writer;
    MarketDataFailureAction failure_action = MarketDataFailureAction::MarkDegraded;
};

// A refusal of the engine's current state ("market-data persistence is already configured",
// say), or a writer that cannot start, flush or shut down (an I/O failure with its message).
using MarketDataWalResult = Result<>;

}  // namespace qx
