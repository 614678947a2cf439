// Configuration of the segmented market-data write-ahead log.
#pragma once

#include <cstdint>
#include <string>

#include "support/sync_policy.h"

namespace qx::persist::wal {

// When the log itself flushes the active segment file to stable storage (fdatasync) while the
// segment is open: the sync vocabulary both logs share. Under every mode, Never included (the
// log's layout says its Never leaves segments durable), a segment is also synced at its seal,
// before it is closed, so Never and OnSegmentEnd behave alike here.
using MarketDataWalSyncPolicy = SyncPolicy;

inline constexpr std::uint64_t kMinSegmentByteTarget = 128;
// Frames are gathered in memory up to this many bytes and written with one system call; see
// SegmentedMarketDataWal.
inline constexpr std::uint64_t kDefaultWriteBufferBytes = 256 * 1024;

struct SegmentedMarketDataWalConfig {
    std::string segment_root;                       // directory of segments and manifest
    std::uint64_t segment_byte_target = 268435456;  // at least 128
    std::uint64_t max_payload_bytes = 8388608;      // not 0
    MarketDataWalSyncPolicy sync_policy;
    bool sync_manifest = false;  // fdatasync the manifest before renaming
    // Bytes of frames gathered before they are written out; 0 writes every frame at once.
    std::uint64_t write_buffer_bytes = kDefaultWriteBufferBytes;
};

}  // namespace qx::persist::wal
