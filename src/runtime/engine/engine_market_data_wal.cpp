// The engine's market-data write-ahead log: set up with its own background writer, flushed,
// and shut down. Each change of the persistence refreshes health, whose fingerprint reads it.
#include <memory>

#include "runtime/engine/engine.h"

namespace qx {
namespace {

Status refused(const char* text) {
    return {StatusCode::Refused, text};
}

}  // namespace

MarketDataWalResult Engine::configure_market_data_wal(MarketDataWalSettings settings) {
    if (persistence_ != nullptr) {
        return Unexpected(refused("market-data persistence is already configured"));
    }
    auto started =
        persist::wal::BoundedMarketDataWalWriter::start(std::move(settings.log), settings.writer);
    if (!started) {
        return Unexpected(persist::wal::to_status(started.error()));
    }
    auto producer = started->producer();
    persistence_ = std::make_unique<RuntimeMarketDataPersistence>(
        std::move(producer), std::move(*started), settings.failure_action);
    update_health_state(health_.flags());
    return {};
}

MarketDataWalResult Engine::flush_market_data_wal() {
    if (persistence_ == nullptr) {
        return Unexpected(refused("market-data persistence is not configured"));
    }
    if (!persistence_->has_writer()) {
        return Unexpected(refused("market-data persistence has no writer of its own"));
    }
    if (auto flushed = persistence_->flush(); !flushed) {
        return Unexpected(persist::wal::to_status(flushed.error()));
    }
    return {};
}

MarketDataWalResult Engine::shutdown_market_data_wal() {
    // Detached first: whatever the writer's shutdown reports, the engine has no persistence
    // afterwards.
    const std::unique_ptr<RuntimeMarketDataPersistence> p = std::move(persistence_);
    if (p == nullptr) {
        return {};
    }
    if (p->has_writer()) {
        if (auto shut = p->shutdown_writer(); !shut) {
            return Unexpected(persist::wal::to_status(shut.error()));
        }
    }
    update_health_state(health_.flags());
    return {};
}

}  // namespace qx
