// The public header's sync constants of each log, mapped onto the one internal sync vocabulary
// (SyncMode): one table per log, indexed by the header's code. The static_asserts pin every
// named constant to its mode, so swapping two of them in the header or here fails the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "qx/qx.h"
#include "support/sync_policy.h"

namespace qx::ffi {

// QX_WAL_SYNC_* (market-data write-ahead log).
inline constexpr SyncMode kMarketDataWalSyncModes[] = {
    SyncMode::OnSegmentEnd,  // QX_WAL_SYNC_ON_SEAL
    SyncMode::Never,         // QX_WAL_SYNC_NEVER
    SyncMode::EveryRecord,   // QX_WAL_SYNC_EVERY_RECORD
    SyncMode::EveryN,        // QX_WAL_SYNC_EVERY_N_RECORDS
};
static_assert(std::size(kMarketDataWalSyncModes) == 4 &&
              kMarketDataWalSyncModes[QX_WAL_SYNC_ON_SEAL] == SyncMode::OnSegmentEnd &&
              kMarketDataWalSyncModes[QX_WAL_SYNC_NEVER] == SyncMode::Never &&
              kMarketDataWalSyncModes[QX_WAL_SYNC_EVERY_RECORD] == SyncMode::EveryRecord &&
              kMarketDataWalSyncModes[QX_WAL_SYNC_EVERY_N_RECORDS] == SyncMode::EveryN);

// QX_JOURNAL_SYNC_* (order-manager log).
inline constexpr SyncMode kJournalSyncModes[] = {
    SyncMode::EveryRecord,   // QX_JOURNAL_SYNC_EVERY_RECORD
    SyncMode::EveryN,        // QX_JOURNAL_SYNC_EVERY_N
    SyncMode::OnSegmentEnd,  // QX_JOURNAL_SYNC_ON_ROTATION
    SyncMode::Never,         // QX_JOURNAL_SYNC_NEVER
};
static_assert(std::size(kJournalSyncModes) == 4 &&
              kJournalSyncModes[QX_JOURNAL_SYNC_EVERY_RECORD] == SyncMode::EveryRecord &&
              kJournalSyncModes[QX_JOURNAL_SYNC_EVERY_N] == SyncMode::EveryN &&
              kJournalSyncModes[QX_JOURNAL_SYNC_ON_ROTATION] == SyncMode::OnSegmentEnd &&
              kJournalSyncModes[QX_JOURNAL_SYNC_NEVER] == SyncMode::Never);

// The mode a header code names in `table`, or nullopt for a code it does not name.
template <std::size_t N>
constexpr std::optional<SyncMode> sync_mode_of(const SyncMode (&table)[N], std::uint32_t code) {
    if (code >= N) {
        return std::nullopt;
    }
    return table[code];
}

}  // namespace qx::ffi
