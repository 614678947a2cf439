// Market-data write-ahead-log persistence: configure, flush, health document, shut down.
#include <optional>

#include "ffi/support/delivery.h"
#include "ffi/support/engine_handle.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/sync_modes.h"
#include "ffi/support/text_args.h"
#include "persist/market_data_writer/writer.h"
#include "qx/qx.h"
#include "runtime/engine/engine_documents.h"
#include "runtime/engine/market_data_wal_settings.h"

namespace {

using qx::ffi::invalid_argument;
using qx::persist::wal::MarketDataWalSyncPolicy;

// One shared message, so that every export in this file reports a NULL engine with the same text.
constexpr const char kEngineNull[] = "engine is NULL";

// Ties the header's public limit to the writer's own limit. The queue_capacity check in
// qx_configure_market_data_wal compares against the header value, so it is only the writer's real
// limit while this assertion holds.
static_assert(QX_MARKET_DATA_WAL_MAX_QUEUE_CAPACITY == qx::persist::wal::kMaxQueueCapacity);

// Maps the C sync mode through the market-data table to a policy. sync_every_records is kept as
// the interval only when the mode is EveryN, and is forced to 0 otherwise. nullopt comes from an
// unknown mode number or from a policy whose interval_is_zero() is true.
std::optional<MarketDataWalSyncPolicy> sync_policy_from_ffi(uint32_t mode, uint64_t every) {
    const std::optional<qx::SyncMode> named =
        qx::ffi::sync_mode_of(qx::ffi::kMarketDataWalSyncModes, mode);
    if (!named) {
        return std::nullopt;
    }
    const MarketDataWalSyncPolicy policy{*named, *named == qx::SyncMode::EveryN ? every : 0};
    if (policy.interval_is_zero()) {
        return std::nullopt;
    }
    return policy;
}

}  // namespace

extern "C" {

// Checks the arguments and builds the settings locally. Each numeric field left at 0 keeps the
// settings' default. Every rejection returns before configure_market_data_wal is called, so a bad
// config changes nothing in the engine.
QX_API qx_status_t qx_configure_market_data_wal(qx_engine_t* engine,
                                                const qx_market_data_wal_config_t* config) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        if (config == nullptr) {
            return invalid_argument("config is NULL");
        }
        // root_dir is required, unlike thread_name, which may be NULL or blank.
        auto root = qx::ffi::non_empty_string(config->root_dir);
        if (!root) {
            return invalid_argument("config.root_dir is NULL, blank or not valid UTF-8");
        }
        const auto policy = sync_policy_from_ffi(config->sync_mode, config->sync_every_records);
        if (!policy) {
            return invalid_argument(
                "config.sync_mode must be 0 to 3, and 3 needs "
                "config.sync_every_records above 0");
        }
        qx::MarketDataWalSettings settings;
        settings.log.segment_root = std::move(*root);
        // 0 means "use the default": a caller cannot ask for a zero segment target or payload
        // limit through this call.
        if (config->segment_target_bytes != 0) {
            settings.log.segment_byte_target = config->segment_target_bytes;
        }
        if (config->max_payload_bytes != 0) {
            settings.log.max_payload_bytes = config->max_payload_bytes;
        }
        settings.log.sync_policy = *policy;
        settings.log.sync_manifest = config->sync_manifest != 0;
        // This check runs after some settings fields are filled in. That is harmless because
        // settings is a local object that the early return discards.
        if (config->queue_capacity > QX_MARKET_DATA_WAL_MAX_QUEUE_CAPACITY) {
            return invalid_argument(
                "config.queue_capacity is above QX_MARKET_DATA_WAL_MAX_QUEUE_CAPACITY");
        }
        if (config->queue_capacity != 0) {
            settings.writer.queue_capacity = config->queue_capacity;
        }
        if (config->queued_payload_capacity != 0) {
            settings.writer.queued_payload_capacity = config->queued_payload_capacity;
        }
        // A NULL, blank or invalid thread_name leaves the writer's default name in place instead
        // of failing the call.
        if (auto name = qx::ffi::non_empty_string(config->thread_name)) {
            settings.writer.thread_name = std::move(*name);
        }
        // Values above the highest header code are rejected before the cast on the next line, so
        // the cast only ever sees numbers that header_codes.cpp pins to enumerators.
        if (config->failure_action > QX_WAL_FAILURE_MEMORY_ONLY) {
            return invalid_argument("config.failure_action must be 0 to 4");
        }
        settings.failure_action = static_cast<qx::MarketDataFailureAction>(config->failure_action);
        // The settings are moved into the engine. An engine-side error is turned into a status by
        // qx::ffi::fail.
        auto configured = engine->engine->configure_market_data_wal(std::move(settings));
        return configured ? QX_STATUS_OK : qx::ffi::fail(configured.error());
    });
}

QX_API qx_status_t qx_flush_market_data_wal(qx_engine_t* engine) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        // The engine's flush result decides the status. Its error is mapped the same way as for
        // configure.
        auto flushed = engine->engine->flush_market_data_wal();
        return flushed ? QX_STATUS_OK : qx::ffi::fail(flushed.error());
    });
}

QX_API qx_status_t qx_get_market_data_persistence_health_json(const qx_engine_t* engine,
                                                              char** out_json, uint32_t* out_len) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        // The output pointers are checked before the health document is built, so bad outputs cost
        // no JSON work.
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        // The document is built from the engine's current persistence state and handed to the
        // caller through deliver_string.
        return qx::ffi::deliver_string(qx::market_data_persistence_json(*engine->engine), out_json,
                                       out_len);
    });
}

QX_API qx_status_t qx_shutdown_market_data_wal(qx_engine_t* engine) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument(kEngineNull);
        }
        // Shutdown goes through the same result-to-status mapping as flush and configure.
        auto shut = engine->engine->shutdown_market_data_wal();
        return shut ? QX_STATUS_OK : qx::ffi::fail(shut.error());
    });
}

}  // extern "C"
