// SegmentedMarketDataWal: the on-disk market-data write-ahead log. A segment root holds numbered
// segment files of QXMW frames and the manifest. One segment, the active one, takes new frames;
// it grows until the next frame plus a closing seal frame would pass the byte target, is then
// sealed with a kind-5 frame, and a new segment starts. One WAL sequence space and one checksum
// chain run across all segments. Opening a root verifies every segment and refuses to continue
// a log that is not perfectly clean; nothing is ever repaired.
//
// Frames are gathered in a buffer of `write_buffer_bytes` and written with one system call when
// it fills, and always before a sync, a seal, a rotation, and when the log is released. Frames
// appended in place (append_record_in_place) are encoded straight into that buffer and get
// their checksums together, just before the buffer is written (or at settle_chain()). The
// sequence returned by an append is final; written_sequence() tells how far the file holds the
// frames, synced_sequence() how far a successful fdatasync covers them. A write that fails
// drops every frame still in the buffer, puts the in-memory state back to the last written
// frame, and leaves the log refusing further writes with that error, because the file may now
// end inside a frame. With `write_buffer_bytes` 0 every frame is written by its own append.
//
// Durability, whatever the sync policy: a segment holding frames that no sync has covered is
// fdatasynced when it is sealed and before its file is closed for the next one, and the root
// directory is fsynced after every new segment file (and after creating the root itself), so a
// sync of the active segment covers every frame before it. The policy only decides the syncs
// in between.
//
// One writer per root: open takes an exclusive lock on "writer.lock" in the root before it
// reads or writes anything there, and the log holds it until it is destroyed. A second open of
// the root, in this process or another, fails with "market-data WAL root is locked by another
// writer: <root>" and changes nothing. Readers of a root do not take the lock.
//
// Not thread-safe: one owner (the background writer) calls it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "persist/market_data_segmented/segment_metadata.h"
#include "persist/market_data_segmented/segmented_config.h"
#include "persist/wal_frame.h"
#include "persist/wal_io_error.h"
#include "support/fs.h"

namespace qx::persist::wal {

// Every counter saturates.
struct LogCounters {
    std::uint64_t appended_frames = 0;
    std::uint64_t appended_bytes = 0;
    std::uint64_t syncs = 0;
    std::uint64_t write_failures = 0;
    std::uint64_t sync_failures = 0;
    std::uint64_t rotations = 0;
    std::uint64_t seals = 0;
    std::uint64_t manifest_writes = 0;
    std::uint64_t manifest_failures = 0;
    std::uint64_t unsynced_frames = 0;  // frames appended since the last successful sync
};

// The segment taking appends: its metadata and its open file.
struct ActiveSegment {
    MarketDataWalSegmentMetadata metadata;
    fs::File file;
};

// Creates segment `id` in `root` (the file must not exist yet) as an empty segment whose chain
// value is `chain_value`, and syncs the root directory so the new file's entry is durable.
Result<ActiveSegment> create_active_segment(const std::string& root, MarketDataWalSegmentId id,
                                            std::uint32_t chain_value);

// Reopens an existing segment for appending.
Result<ActiveSegment> open_active_segment(const MarketDataWalSegmentMetadata& metadata);

class SegmentedMarketDataWal {
  public:
    // Validates the configuration ("segment byte target is too small", "maximum market-data WAL
    // payload is zero", "market-data WAL sync record interval is zero"), creates the root,
    // locks it (see above), inspects it (an unclean report fails with "segmented market-data WAL
    // failed integrity validation"), then continues the last segment, or starts segment 1 or the
    // one after a sealed last segment, and writes the manifest.
    static Result<std::unique_ptr<SegmentedMarketDataWal>> open(
        SegmentedMarketDataWalConfig config);

    // Gathered frames are written out; the segment is neither sealed nor synced and the
    // manifest is not rewritten, so the next open continues the segment.
    ~SegmentedMarketDataWal();
    SegmentedMarketDataWal(const SegmentedMarketDataWal&) = delete;
    SegmentedMarketDataWal& operator=(const SegmentedMarketDataWal&) = delete;

    // Appends one data frame, sealing and rotating first when the active segment is sealed or
    // the frame and a seal frame would not fit under the byte target (an empty segment takes any
    // frame). Returns the frame's WAL sequence.
    Result<std::uint64_t> append_record(std::uint16_t kind, std::uint64_t source_sequence_1,
                                        std::uint64_t source_sequence_2,
                                        std::uint64_t ts_exchange_ns, std::uint64_t ts_recv_ns,
                                        std::span<const std::uint8_t> payload);

    // Appends one data frame exactly like append_record, except that its `payload_size` bytes of
    // payload are written in place by `write_payload(std::uint8_t* dst)`, straight into the
    // write buffer. The frame's checksum, and its link to the frame before, are filled in later
    // together with the frames appended in place around it: when the buffer is written, before
    // a sync, a seal or a rotation, or at settle_chain(). Until then chain_value(), the last
    // checksum of the active segment and the active row of segments() stand at the frame
    // before the first unsettled one; the file's bytes are the same as with append_record.
    template <typename WritePayload>
    Result<std::uint64_t> append_record_in_place(std::uint16_t kind,
                                                 std::uint64_t source_sequence_1,
                                                 std::uint64_t source_sequence_2,
                                                 std::uint64_t ts_exchange_ns,
                                                 std::uint64_t ts_recv_ns, std::size_t payload_size,
                                                 WritePayload&& write_payload) {
        Result<std::uint8_t*> payload = begin_in_place(kind, source_sequence_1, source_sequence_2,
                                                       ts_exchange_ns, ts_recv_ns, payload_size);
        if (!payload) {
            return Unexpected(payload.error());
        }
        write_payload(*payload);
        return finish_in_place(payload_size);
    }

    // Completes the frames appended in place since the last settle: their checksums, the chain
    // value and the active segment's row.
    void settle_chain();

    // Appends one frame to the active segment without the rotation checks, then syncs as the
    // policy asks. A failed sync is returned although the frame is appended.
    Result<std::uint64_t> append_frame(std::uint16_t kind, std::uint64_t source_sequence_1,
                                       std::uint64_t source_sequence_2,
                                       std::uint64_t ts_exchange_ns, std::uint64_t ts_recv_ns,
                                       std::span<const std::uint8_t> payload);

    // Closes the active segment with a seal frame (nothing when already sealed), writes it out,
    // syncs it unless a sync already covers it, and rewrites the manifest.
    Status seal_active_segment();

    // Starts segment id + 1 with the current chain value (create-new: an existing file is an
    // error; the directory is synced after it), syncs the old segment if frames of it are not
    // yet synced, makes the new one active and rewrites the manifest.
    Status rotate_to_new_segment();

    // Copies the active metadata over the last entry of the segment list.
    void refresh_active_manifest_row();

    // Writes the gathered frames to the active file.
    Status write_buffered();

    // Writes the gathered frames and fdatasyncs the active file, counting a sync or a sync
    // failure; a success resets the unsynced count.
    Status sync();

    const SegmentedMarketDataWalConfig& config() const noexcept { return config_; }
    const std::vector<MarketDataWalSegmentMetadata>& segments() const noexcept { return segments_; }
    const MarketDataWalSegmentMetadata& active_segment() const noexcept { return active_.metadata; }
    std::uint64_t next_sequence() const noexcept { return next_sequence_; }
    std::uint32_t chain_value() const noexcept { return chain_; }
    const LogCounters& counters() const noexcept { return counters_; }
    // Last WAL sequence the segment files hold (0 when none).
    std::uint64_t written_sequence() const noexcept { return written_sequence_; }
    // Last WAL sequence covered by a successful sync of this log (0 when none).
    std::uint64_t synced_sequence() const noexcept { return synced_sequence_; }
    std::size_t buffered_bytes() const noexcept { return buffer_.size(); }

  private:
    // What a failed write puts back: the state as of the last frame that reached the file.
    struct WrittenState {
        std::uint64_t next_sequence = 1;
        std::uint32_t chain = 0;
        MarketDataWalSegmentMetadata active;
        std::uint64_t appended_frames = 0;
        std::uint64_t appended_bytes = 0;
        std::uint64_t unsynced_frames = 0;
    };

    SegmentedMarketDataWal(fs::FileLock lock, SegmentedMarketDataWalConfig config,
                           std::vector<MarketDataWalSegmentMetadata> segments, ActiveSegment active,
                           std::uint64_t next_sequence, std::uint32_t chain,
                           std::uint64_t written_sequence);

    // The checks and the rotation of append_record, then room for the frame at the end of the
    // buffer with its header written; returns where the payload goes.
    Result<std::uint8_t*> begin_in_place(std::uint16_t kind, std::uint64_t source_sequence_1,
                                         std::uint64_t source_sequence_2,
                                         std::uint64_t ts_exchange_ns, std::uint64_t ts_recv_ns,
                                         std::size_t payload_size);
    // Counts the frame begun last and writes or syncs as append_frame does.
    Result<std::uint64_t> finish_in_place(std::size_t payload_size);
    // True when a data frame of `payload_size` bytes, and a seal after it, fit in the active
    // segment, which is not sealed: make_room_for then has nothing to do.
    bool fits_active(std::size_t payload_size) const noexcept {
        const MarketDataWalSegmentMetadata& a = active_.metadata;
        const std::uint64_t target = config_.segment_byte_target;
        return !a.sealed && a.bytes <= target && target - a.bytes >= 2 * kHeaderBytes &&
               payload_size <= target - a.bytes - 2 * kHeaderBytes;
    }
    // Seals the active segment and starts the next when the active one is sealed, or when it
    // holds frames and a data frame of `payload_size` bytes and a seal would pass the target.
    Status make_room_for(std::size_t payload_size);
    // Counts a frame of `frame_bytes` with sequence `seq` in the active segment and the counters.
    void count_frame(std::uint64_t seq, std::uint64_t frame_bytes, bool seal);
    // Writes the buffer when it is full and syncs when the policy asks, after a frame.
    Status after_frame();

    Status rewrite_manifest();
    Status sync_file();
    void remember_written_state();

    fs::FileLock lock_;  // first member: released only after the active file is closed
    SegmentedMarketDataWalConfig config_;
    std::vector<MarketDataWalSegmentMetadata> segments_;
    ActiveSegment active_;
    std::uint64_t next_sequence_ = 1;
    std::uint32_t chain_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t unsettled_from_ = 0;  // frames in buffer_ from here on await their checksums
    LogCounters counters_;
    WrittenState written_;
    std::uint64_t written_sequence_ = 0;
    std::uint64_t synced_sequence_ = 0;
    std::optional<Error> fault_;  // set by a failed write; every later write refuses
};

}  // namespace qx::persist::wal
