// The engine of one replay, as qx-replay drives it through the C interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qx/qx.h"

namespace replay {

// Events recorded into a write-ahead log between two flushes.
inline constexpr std::uint32_t kRecordChunk = 16384;

// The fixed text of `status`, then the calling thread's last error text of the library.
std::string library_error(qx_status_t status);

// Created and started by `create`; on every way out of the run its recording (if any) is shut
// down and the engine stopped and destroyed. Failures are worded with the library's texts.
class ReplayEngine {
  public:
    // `config_path` "" selects the built-in settings.
    static std::unique_ptr<ReplayEngine> create(const std::string& config_path, std::string& error);
    ReplayEngine(const ReplayEngine&) = delete;
    ReplayEngine& operator=(const ReplayEngine&) = delete;
    ~ReplayEngine();

    qx_engine_t* get() const { return engine_; }

    // Sets the engine's clock before any event. On the event clock the host-push staleness
    // check is turned off: a gap between recorded events is a quiet market, not a silent feed,
    // and a check across all instruments would make one instrument's results depend on the
    // others replayed with it.
    bool use_clock(bool event_clock, std::string& error);
    // Replaces the analytics configuration (qx_engine_set_analytics_config).
    bool use_analytics(const qx_analytics_config_t& config, std::string& error);

    // Records every event pushed from now on into a new write-ahead log at `root`.
    bool record_into(const std::string& root, std::string& error);
    // Waits until everything recorded so far is durable (saying why on standard error when it
    // cannot); true when not recording.
    bool flush_recording();
    // Syncs and stops the recording (saying why on standard error when that fails); true when
    // not recording (any more).
    bool shutdown_recording();

  private:
    explicit ReplayEngine(qx_engine_t* engine) : engine_(engine) {}
    qx_engine_t* engine_;
    bool recording_ = false;
};

}  // namespace replay
