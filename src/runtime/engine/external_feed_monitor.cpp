/*
 * Out-of-line definitions of the feed monitor's staleness and sequence checks; the sequence check
 * writes only the caller's stored sequence and its first flag.
 */
#include "runtime/engine/external_feed_monitor.h"

#include "support/saturating.h"

namespace qx {

QualityFlags ExternalFeedMonitor::flags(std::uint64_t now_ns) const noexcept {
    QualityFlags flags = reconnecting_ ? kAdapterDegraded : 0;
    if (needs_clock()) {
        const std::uint64_t elapsed = sat_sub(now_ns, *last_event_ns_);
        // The limit is converted from milliseconds to nanoseconds, e.g. 15000 ms gives
        // 15,000,000,000 ns. The multiply saturates.
        const std::uint64_t limit = sat_mul(stale_after_ms_, std::uint64_t{1000000});
        if (elapsed > limit) {
            flags |= kStaleFeed;
        }
    }
    return flags;
}

QualityFlags ExternalFeedMonitor::sequence_flags(std::optional<std::uint64_t>& stored,
                                                 std::uint64_t sequence,
                                                 bool& first) const noexcept {
    first = false;
    if (sequence == 0 || !enforce_sequence_) {
        return 0;
    }
    QualityFlags result = 0;
    if (stored) {
        // An equal sequence also counts as out of order, and the stored value is left unchanged.
        if (*stored >= sequence) {
            return kOutOfOrder;
        }
        // A gap means at least one number was skipped, e.g. stored 5 and sequence 7. The new
        // sequence is still stored.
        if (*stored + 1 < sequence) {
            result = kSequenceGap;
        }
    } else {
        first = true;
    }
    stored = sequence;
    return result;
}

}  // namespace qx
