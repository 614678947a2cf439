// When a write-ahead log flushes its segment files to stable storage (fdatasync): the one
// vocabulary of sync modes both logs use. The public header numbers its own constants for each
// log; the C boundary maps them onto these modes in one table per log.
#pragma once

#include <cstdint>

namespace qx {

enum class SyncMode : std::uint8_t {
    Never,         // no sync after records; what else a log leaves out is its NeverMeans
    EveryRecord,   // after every record
    EveryN,        // once `every_n` records were written since the last sync
    OnSegmentEnd,  // when a segment is finished (sealed, or left for the next one)
};

// What a log's Never mode leaves out besides the syncs after records.
enum class NeverMeans : std::uint8_t {
    // Segments are still synced when they end and new directory entries are synced: Never only
    // drops the syncs after records (so for such a log Never and OnSegmentEnd behave alike).
    NoRecordSyncs,
    // No sync of any kind: records, segments, new directory entries, the root itself.
    NoSyncs,
};

struct SyncPolicy {
    SyncMode mode = SyncMode::OnSegmentEnd;
    std::uint64_t every_n = 0;  // EveryN only; must not be 0

    static constexpr SyncPolicy never() noexcept { return {SyncMode::Never, 0}; }
    static constexpr SyncPolicy every_record() noexcept { return {SyncMode::EveryRecord, 0}; }
    static constexpr SyncPolicy every_n_records(std::uint64_t n) noexcept {
        return {SyncMode::EveryN, n};
    }
    static constexpr SyncPolicy on_segment_end() noexcept { return {SyncMode::OnSegmentEnd, 0}; }

    // EveryN with an interval of 0, which no log accepts.
    constexpr bool interval_is_zero() const noexcept {
        return mode == SyncMode::EveryN && every_n == 0;
    }
    // Whether the record just written, with `unsynced` records (itself included) written since
    // the last sync, is synced before the append returns.
    constexpr bool due_after_record(std::uint64_t unsynced) const noexcept {
        return mode == SyncMode::EveryRecord || (mode == SyncMode::EveryN && unsynced >= every_n);
    }
    // Whether segments are synced when they end, and new segments' directory entries (and a
    // created root) are made durable, under this policy for a log whose Never means `never`.
    constexpr bool durable_segments(NeverMeans never) const noexcept {
        return mode != SyncMode::Never || never == NeverMeans::NoRecordSyncs;
    }

    friend constexpr bool operator==(const SyncPolicy&, const SyncPolicy&) = default;
};

}  // namespace qx
