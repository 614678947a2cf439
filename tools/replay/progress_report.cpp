/*
 * Turns replay progress into output on standard error: either a throttled machine-readable
 * "progress" line built from the feed's byte counts, or a carriage-return bar redrawn in place on
 * a terminal. The constructor picks the mode once. after_batch runs after each batch, and finish
 * runs once at the end to close the bar's line and write a final count line.
 */
#include "replay/progress_report.h"

#include <unistd.h>

#include <cstdio>

namespace replay {
namespace {

// Least time between two --progress lines.
constexpr std::chrono::milliseconds kProgressEvery{100};

}  // namespace

ProgressReport::ProgressReport(const Options& options, const EventFeed& feed)
    : feed_(feed),
      lines_(options.progress_lines),
      bar_(!options.quiet && !options.progress_lines && ::isatty(STDERR_FILENO)),
      last_line_(std::chrono::steady_clock::now()) {}

void ProgressReport::after_batch(std::uint64_t events) {
    if (lines_) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_line_ >= kProgressEvery) {
            last_line_ = now;
            line(events);
        }
    }
    // batches_ advances only while the bar is on. The bar is redrawn only when the whole percent
    // changes: a progress of 0.424 gives 42, and 42 again is skipped.
    if (bar_ && ++batches_ % 16 == 0) {
        const int percent = static_cast<int>(feed_.progress() * 100);
        if (percent != shown_percent_) {
            shown_percent_ = percent;
            std::fprintf(stderr, "\r  replaying: %llu events (%3d%% of the input read)",
                         static_cast<unsigned long long>(events), percent);
        }
    }
}

void ProgressReport::finish(std::uint64_t events, bool whole_input) {
    // shown_percent_ stays -1 until a bar has been drawn, so the closing line feed is written only
    // when a bar line is open.
    if (shown_percent_ >= 0) {
        std::fprintf(stderr, "\n");
    }
    if (lines_ && whole_input) {
        line(events);
    }
}

void ProgressReport::line(std::uint64_t events) const {
    std::fprintf(stderr, "progress %llu %llu %llu\n", static_cast<unsigned long long>(events),
                 static_cast<unsigned long long>(feed_.bytes_read()),
                 static_cast<unsigned long long>(feed_.total_bytes()));
}

}  // namespace replay
