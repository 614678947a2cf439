// Execution engines that journal to a log directory, and syncing that journal on demand.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "execution/execution_engine.h"
#include "execution_log/durable_journal.h"
#include "ffi/support/execution_engine_handle.h"
#include "ffi/support/execution_records.h"
#include "ffi/support/guard.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

namespace qx::ffi {
namespace {

std::optional<exec::WalLogWriterOptions> journal_options_from_ffi(
    const qx_execution_journal_config_t& config) {
    exec::WalLogWriterOptions options;
    switch (config.sync_policy) {
        case QX_JOURNAL_SYNC_EVERY_RECORD:
            options.sync = exec::WalSyncPolicy::EveryRecord;
            break;
        case QX_JOURNAL_SYNC_EVERY_N:
            if (config.sync_every == 0) {
                return std::nullopt;
            }
            options.sync = exec::WalSyncPolicy::EveryN;
            options.sync_every = config.sync_every;
            break;
        case QX_JOURNAL_SYNC_ON_ROTATION:
            options.sync = exec::WalSyncPolicy::OnRotation;
            break;
        case QX_JOURNAL_SYNC_NEVER:
            options.sync = exec::WalSyncPolicy::Never;
            break;
        default:
            return std::nullopt;
    }
    if (config.segment_target_bytes != 0) {
        options.segment_target_bytes = config.segment_target_bytes;
    }
    return options;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

QX_API qx_status_t qx_execution_engine_create_journaled(
    const qx_route_config_t* routes, uint32_t count, const qx_execution_journal_config_t* journal,
    qx_execution_engine_t** out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (routes == nullptr || journal == nullptr || out == nullptr || count == 0) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        auto configs = qx::ffi::route_configs_from_ffi(routes, count);
        const std::optional<std::string> root = qx::ffi::non_empty_string(journal->wal_root);
        const auto options = qx::ffi::journal_options_from_ffi(*journal);
        if (!configs || !root || !options) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        auto opened = qx::exec::DurableJournal::open(*root, *options);
        if (!opened) {
            return qx::ffi::execution_error_status(opened.error());
        }
        qx::exec::DurableJournal* durable = opened->get();
        *out = new qx_execution_engine(qx::exec::ExecutionEngine::simulated_engine_with_journal(
                                           std::move(*configs), *std::move(opened)),
                                       durable);
        return QX_STATUS_OK;
    });
}

QX_API qx_status_t qx_execution_engine_sync_journal(qx_execution_engine_t* engine) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (engine->durable == nullptr) {
            return QX_STATUS_REFUSED;
        }
        auto synced = engine->durable->sync();
        return synced ? QX_STATUS_OK : qx::ffi::execution_error_status(synced.error());
    });
}

}  // extern "C"
