// The host-push feed's state: whether the host has used it, its reconnecting mark, the
// staleness limit and the time of the last pushed event, and whether sequence numbers are
// checked.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/engine/quality_flags.h"
#include "support/saturating.h"

namespace qx {

class ExternalFeedMonitor {
  public:
    // Any host-push call turns the feed on for good.
    void mark_used() noexcept { external_feed_enabled_ = true; }
    void configure(std::uint64_t stale_after_ms, bool enforce_sequence) noexcept {
        external_feed_enabled_ = true;
        stale_after_ms_ = stale_after_ms;
        enforce_sequence_ = enforce_sequence;
    }
    void set_reconnecting(bool reconnecting) noexcept {
        external_feed_enabled_ = true;
        reconnecting_ = reconnecting;
    }
    void note_event(std::uint64_t now_ns) noexcept { last_external_event_ns_ = now_ns; }

    // Whether flags() reads the clock: only a limit and a pushed event make staleness possible.
    bool needs_clock() const noexcept { return stale_after_ms_ != 0 && last_external_event_ns_; }
    // kAdapterDegraded while reconnecting; kStaleFeed when more than the limit passed between
    // the last pushed event and `now_ns`.
    QualityFlags flags(std::uint64_t now_ns) const noexcept {
        QualityFlags flags = reconnecting_ ? kAdapterDegraded : 0;
        if (needs_clock() && sat_sub(now_ns, *last_external_event_ns_) >
                                 sat_mul(stale_after_ms_, std::uint64_t{1000000})) {
            flags |= kStaleFeed;
        }
        return flags;
    }
    // Checks `sequence` (0: none) against the instrument's last one of its stream, `stored`,
    // and stores it unless it is out of order: kOutOfOrder at or below the stored one,
    // kSequenceGap past the next one. Sets `first` when the stream had no sequence yet.
    QualityFlags sequence_flags(std::optional<std::uint64_t>& stored, std::uint64_t sequence,
                                bool& first) const noexcept {
        first = false;
        if (sequence == 0 || !enforce_sequence_) {
            return 0;
        }
        QualityFlags result = 0;
        if (stored) {
            if (*stored >= sequence) {
                return kOutOfOrder;
            }
            if (*stored + 1 < sequence) {
                result = kSequenceGap;
            }
        } else {
            first = true;
        }
        stored = sequence;
        return result;
    }

    bool external_feed_enabled() const noexcept { return external_feed_enabled_; }
    bool reconnecting() const noexcept { return reconnecting_; }
    bool enforce_sequence() const noexcept { return enforce_sequence_; }
    std::uint64_t stale_after_ms() const noexcept { return stale_after_ms_; }
    std::optional<std::uint64_t> last_external_event_ns() const noexcept {
        return last_external_event_ns_;
    }

  private:
    std::optional<std::uint64_t> last_external_event_ns_;
    std::uint64_t stale_after_ms_ = 15000;
    bool enforce_sequence_ = true;
    bool external_feed_enabled_ = false;
    bool reconnecting_ = false;
};

}  // namespace qx
