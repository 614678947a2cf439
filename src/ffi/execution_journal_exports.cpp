// Execution engines that journal to a log directory, syncing that journal on demand and closing
// it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "execution/execution_engine.h"
#include "execution_log/durable_journal.h"
#include "ffi/support/execution_engine_handle.h"
#include "ffi/support/execution_records.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/sync_modes.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

namespace qx::ffi {
namespace {

// Turns the host's journal record into writer options, or into nullopt for a sync policy code that
// names no journal mode, or for EveryN with sync_every 0. sync_every is used only under EveryN and
// is ignored otherwise, and a zero segment_target_bytes keeps the writer's default. For example,
// EveryN with sync_every 100 and segment 0 gives sync EveryN, sync_every 100 and the default
// segment size.
std::optional<exec::WalLogWriterOptions> journal_options_from_ffi(
    const qx_execution_journal_config_t& config) {
    const std::optional<SyncMode> mode = sync_mode_of(kJournalSyncModes, config.sync_policy);
    if (!mode || (*mode == SyncMode::EveryN && config.sync_every == 0)) {
        return std::nullopt;
    }
    exec::WalLogWriterOptions options;
    options.sync = *mode;
    if (*mode == SyncMode::EveryN) {
        options.sync_every = config.sync_every;
    }
    if (config.segment_target_bytes != 0) {
        options.segment_target_bytes = config.segment_target_bytes;
    }
    return options;
}

}  // namespace
}  // namespace qx::ffi

extern "C" {

// Validates every input before the disk is touched: routes, journal, out, count, the route
// records, wal_root and the sync options. Only then is the journal opened, so an invalid request
// never reaches DurableJournal::open.
QX_API qx_status_t qx_execution_engine_create_journaled(
    const qx_route_config_t* routes, uint32_t count, const qx_execution_journal_config_t* journal,
    qx_execution_engine_t** out) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (routes == nullptr) {
            return qx::ffi::invalid_argument("routes is NULL");
        }
        if (journal == nullptr) {
            return qx::ffi::invalid_argument("journal is NULL");
        }
        if (out == nullptr) {
            return qx::ffi::invalid_argument("out is NULL");
        }
        if (count == 0) {
            return qx::ffi::invalid_argument("count is 0");
        }
        auto configs = qx::ffi::route_configs_from_ffi(routes, count);
        if (!configs) {
            return qx::ffi::fail_with(QX_STATUS_INVALID_ARGUMENT, configs.error());
        }
        const std::optional<std::string> root = qx::ffi::non_empty_string(journal->wal_root);
        if (!root) {
            return qx::ffi::invalid_argument("journal.wal_root is NULL, blank or not valid UTF-8");
        }
        const auto options = qx::ffi::journal_options_from_ffi(*journal);
        if (!options) {
            return qx::ffi::invalid_argument(
                "journal.sync_policy is not a QX_JOURNAL_SYNC_* value, or is "
                "QX_JOURNAL_SYNC_EVERY_N with journal.sync_every 0");
        }
        // An open failure is mapped through fail, and no engine is built.
        auto opened = qx::exec::DurableJournal::open(*root, *options);
        if (!opened) {
            return qx::ffi::fail(opened.error());
        }
        // The raw pointer is taken before the unique_ptr is moved into the engine, which then owns
        // the journal; the handle keeps this pointer only for the sync and close calls below.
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
            return qx::ffi::invalid_argument("engine is NULL");
        }
        // A handle that carries no journal pointer is refused rather than failed.
        if (engine->durable == nullptr) {
            return qx::ffi::refused("the execution engine has no journal directory");
        }
        auto synced = engine->durable->sync();
        return synced ? QX_STATUS_OK : qx::ffi::fail(synced.error());
    });
}

QX_API qx_status_t qx_execution_engine_close_journal(qx_execution_engine_t* engine) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return qx::ffi::invalid_argument("engine is NULL");
        }
        if (engine->durable == nullptr) {
            return qx::ffi::refused("the execution engine has no journal directory");
        }
        // Close goes straight to the journal the engine still owns, and its errors are mapped
        // through fail.
        auto closed = engine->durable->close();
        return closed ? QX_STATUS_OK : qx::ffi::fail(closed.error());
    });
}

}  // extern "C"
