/*
 * Wraps one qx engine handle for a replay. create builds and starts it, and the setters apply the
 * clock, analytics settings and write-ahead-log recording through the C interface. The destructor
 * shuts recording down, then stops and destroys the engine. Every failure is turned into text that
 * joins the status name with the library's last error message for the calling thread.
 */
#include "replay/replay_engine.h"

#include <cstdio>

namespace replay {

std::string library_error(qx_status_t status) {
    std::string text = qx_status_string(status);
    const char* message = qx_last_error_message();
    // The message is appended only when present and non-empty, so the text is just the status name
    // otherwise.
    if (message != nullptr && *message != '\0') {
        text.append(": ").append(message);
    }
    return text;
}

std::unique_ptr<ReplayEngine> ReplayEngine::create(const std::string& config_path,
                                                   std::string& error) {
    qx_engine_config_t config{};
    // An empty path is passed as null, which selects the built-in settings.
    config.config_path = config_path.empty() ? nullptr : config_path.c_str();
    qx_engine_t* engine = nullptr;
    qx_status_t status = qx_engine_create(&config, &engine);
    if (status != QX_STATUS_OK) {
        error = "engine creation failed: " + library_error(status);
        return nullptr;
    }
    // Ownership is taken before starting, so a failed start still runs the destructor, which stops
    // and destroys the engine.
    std::unique_ptr<ReplayEngine> owned(new ReplayEngine(engine));
    if ((status = qx_engine_start(engine)) != QX_STATUS_OK) {
        error = "engine start failed: " + library_error(status);
        return nullptr;
    }
    return owned;
}

ReplayEngine::~ReplayEngine() {
    (void)shutdown_recording();
    // The engine is stopped only after any recording has been shut down, and destroyed last
    // because that frees the handle. The shutdown result is dropped because a failure is already
    // reported on standard error.
    qx_engine_stop(engine_);
    qx_engine_destroy(engine_);
}

bool ReplayEngine::use_clock(bool event_clock, std::string& error) {
    qx_status_t status =
        qx_engine_set_clock(engine_, event_clock ? QX_CLOCK_EVENT : QX_CLOCK_SYSTEM);
    if (status == QX_STATUS_OK && event_clock) {
        // Configured only on the event clock, and only after the clock was accepted, so one status
        // covers both calls.
        const qx_external_feed_config_t feed{0, 1};  // no staleness, sequences checked
        status = qx_configure_external_feed(engine_, &feed);
    }
    if (status != QX_STATUS_OK) {
        error = "cannot set the engine's clock: " + library_error(status);
        return false;
    }
    return true;
}

bool ReplayEngine::use_analytics(const qx_analytics_config_t& config, std::string& error) {
    const qx_status_t status = qx_engine_set_analytics_config(engine_, &config);
    if (status != QX_STATUS_OK) {
        error = "cannot set the analytics settings: " + library_error(status);
        return false;
    }
    return true;
}

bool ReplayEngine::record_into(const std::string& root, std::string& error) {
    qx_market_data_wal_config_t wal{};
    wal.root_dir = root.c_str();
    wal.sync_mode = QX_WAL_SYNC_ON_SEAL;  // the final shutdown syncs the rest
    // Admission never blocks, so a replay running faster than the disk would lose records to a
    // full queue: give the queue room and flush between chunks of events.
    wal.queue_capacity = kRecordChunk * 2;
    // With kRecordChunk at 16384, the queue holds 32768 events, twice what is pushed between two
    // flushes.
    const qx_status_t status = qx_configure_market_data_wal(engine_, &wal);
    if (status != QX_STATUS_OK) {
        error = "cannot record into " + root + ": " + library_error(status);
        return false;
    }
    // flush_recording and shutdown_recording both return true without touching the library until
    // this is set.
    recording_ = true;
    return true;
}

bool ReplayEngine::flush_recording() {
    if (!recording_) {
        return true;
    }
    const qx_status_t status = qx_flush_market_data_wal(engine_);
    if (status != QX_STATUS_OK) {
        std::fprintf(stderr, "qx-replay: the write-ahead log could not be flushed: %s\n",
                     library_error(status).c_str());
        return false;
    }
    return true;
}

bool ReplayEngine::shutdown_recording() {
    if (!recording_) {
        return true;
    }
    // Cleared before the call, so a later shutdown, such as the destructor's after an explicit
    // one, does not reach the library again even if this one fails.
    recording_ = false;
    const qx_status_t status = qx_shutdown_market_data_wal(engine_);
    if (status != QX_STATUS_OK) {
        std::fprintf(stderr, "qx-replay: the write-ahead log reported an error at shutdown: %s\n",
                     library_error(status).c_str());
        return false;
    }
    return true;
}

}  // namespace replay
