// How a replay shows its progress: machine-readable --progress lines, or a bar on a terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "replay/event_feed.h"
#include "replay/replay_options.h"

namespace replay {

class ProgressReport {
  public:
    ProgressReport(const Options& options, const EventFeed& feed);

    // After each batch: a "progress EVENTS BYTES_READ BYTES_TOTAL" line at most every 100 ms
    // with --progress; the bar every 16 batches when standard error is a terminal (and neither
    // --quiet nor --progress was given).
    void after_batch(std::uint64_t events);
    // Ends the bar's line; with --progress, one last line for the whole input when the replay
    // read it all, so a reader can close its bar at 100 %.
    void finish(std::uint64_t events, bool whole_input);

  private:
    void line(std::uint64_t events) const;

    const EventFeed& feed_;
    const bool lines_;
    const bool bar_;
    std::chrono::steady_clock::time_point last_line_;
    std::uint64_t batches_ = 0;
    int shown_percent_ = -1;
};

}  // namespace replay
