/*
 * Implements the segmented market-data write-ahead log. Frames are encoded into an in-memory
 * buffer, written to the active segment file in batches and synced as the sync policy says. When
 * the byte target would be exceeded, the active segment is sealed and replaced by a new one. open
 * validates the configuration, locks the root, verifies every existing segment and resumes after
 * the last frame. The next sequence, the checksum chain, the active segment's metadata and the
 * counters are shared by all methods. A snapshot of them as of the last successful write
 * (written_) lets a failed write roll back, after which fault_ makes later writes fail.
 */
#include "persist/market_data_segmented/segmented_wal.h"

#include <limits>
#include <utility>

#include "persist/market_data_segmented/manifest.h"
#include "persist/market_data_segmented/segment_root.h"
#include "persist/wal_frame.h"
#include "support/saturating.h"
#include "support/segment_root.h"
#include "support/segment_root_lock.h"

namespace qx::persist::wal {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kFrameBufferCap = 65600;

Error sequence_exhausted() {
    return Error::invalid_data("market-data WAL sequence space is exhausted");
}

Error segment_ids_exhausted() {
    return Error::invalid_data(segment_ids_exhausted_text(kMarketDataWalLayout));
}

// Counters and sizes saturate at the largest value instead of wrapping to zero.
void bump(std::uint64_t& counter, std::uint64_t by = 1) {
    counter = sat_add(counter, by);
}

// Whether segments are synced at their end and new entries made durable: always, for this log
// (its Never still does both).
bool durable_segments(const MarketDataWalSyncPolicy& policy) {
    return policy.durable_segments(kMarketDataWalLayout.never);
}

}  // namespace

// An empty new segment records the chain value it continues from as its last checksum, so the
// manifest and the next segment still see the chain.
Result<ActiveSegment> create_active_segment(const std::string& root, MarketDataWalSegmentId id,
                                            std::uint32_t chain_value) {
    ActiveSegment seg;
    seg.metadata.id = id;
    seg.metadata.path = fs::join(root, segment_file_name(id));
    seg.metadata.last_checksum = chain_value;
    if (fs::Status made = create_segment_file(root, segment_file_name(id), true, seg.file); !made) {
        return Unexpected(Error::os(made.error()));
    }
    return seg;
}

// The scanned metadata is reused as it is, so frame and byte counts continue from what inspection
// found, and the file is opened for appending.
Result<ActiveSegment> open_active_segment(const MarketDataWalSegmentMetadata& metadata) {
    ActiveSegment seg;
    seg.metadata = metadata;
    fs::Result<fs::File> f = fs::File::open_append(metadata.path);
    if (!f) {
        return Unexpected(Error::os(f.error()));
    }
    seg.file = std::move(*f);
    return seg;
}

Result<std::unique_ptr<SegmentedMarketDataWal>> SegmentedMarketDataWal::open(
    SegmentedMarketDataWalConfig config) {
    if (config.segment_byte_target < kMinSegmentByteTarget) {
        return Unexpected(Error::invalid_input("segment byte target is too small"));
    }
    if (config.max_payload_bytes == 0) {
        return Unexpected(Error::invalid_input("maximum market-data WAL payload is zero"));
    }
    if (config.sync_policy.interval_is_zero()) {
        return Unexpected(Error::invalid_input("market-data WAL sync record interval is zero"));
    }
    if (fs::Status made =
            make_segment_root(config.segment_root, durable_segments(config.sync_policy));
        !made) {
        return Unexpected(Error::os(made.error()));
    }
    // The lock comes before anything is read or written, so a second writer of the root
    // changes nothing there.
    fs::Result<fs::FileLock> locked = lock_segment_root(config.segment_root, kMarketDataWalLayout);
    if (!locked) {
        return Unexpected(Error::os(locked.error()));
    }
    Result<MarketDataWalRootReport> report = inspect_segment_root(config.segment_root);
    if (!report) {
        return Unexpected(report.error());
    }
    // open does not repair a damaged root: any damage found by inspection refuses the open.
    if (!report->clean) {
        return Unexpected(
            Error::invalid_data("segmented market-data WAL failed integrity validation"));
    }
    // With the last sequence at the maximum there is no next one; the + 1 below would wrap to 0.
    if (report->last_sequence && *report->last_sequence == kMaxU64) {
        return Unexpected(sequence_exhausted());
    }
    const std::uint64_t next = report->last_sequence ? *report->last_sequence + 1 : 1;
    std::vector<MarketDataWalSegmentMetadata> segments = std::move(report->segments);
    // For an empty last segment this is the chain value it was created with, so an empty segment
    // does not break the chain.
    const std::uint32_t chain = segments.empty() ? 0 : segments.back().last_checksum;

    // Three cases: with no segments, segment 1 is created on chain 0; an unsealed last segment is
    // reopened and appended to; a sealed one is followed by the next id.
    const auto start_segment = [&]() -> Result<ActiveSegment> {
        if (segments.empty()) {
            return create_active_segment(config.segment_root, 1, chain);
        }
        if (!segments.back().sealed) {
            return open_active_segment(segments.back());
        }
        const std::optional<MarketDataWalSegmentId> id = next_segment_id(segments.back().id);
        if (!id) {
            return Unexpected(segment_ids_exhausted());
        }
        return create_active_segment(config.segment_root, *id, chain);
    };
    // A reopened segment is already the last list entry; a newly created one is added below.
    const bool continues = !segments.empty() && !segments.back().sealed;
    if (!segments.empty() && segments.back().sealed && durable_segments(config.sync_policy)) {
        // A writer stopped between writing a seal and syncing it leaves the sealed segment in
        // the page cache only; syncs of the new segment must not be taken to cover it.
        if (fs::Status s = sync_segment_file(segments.back().path); !s) {
            return Unexpected(Error::os(s.error()));
        }
    }
    Result<ActiveSegment> active = start_segment();
    if (!active) {
        return Unexpected(active.error());
    }
    if (!continues) {
        segments.push_back(active->metadata);
    }
    // Everything recovered from disk counts as written, so the written sequence starts at the last
    // recovered sequence, or at 0 for an empty log.
    const std::uint64_t written = report->last_sequence.value_or(0);
    std::unique_ptr<SegmentedMarketDataWal> wal(
        new SegmentedMarketDataWal(std::move(*locked), std::move(config), std::move(segments),
                                   std::move(*active), next, chain, written));
    // The manifest is rewritten on every open so that it lists the active segment; if that fails,
    // the open fails and the new log object is destroyed.
    if (Status m = wal->rewrite_manifest(); !m) {
        return Unexpected(m.error());
    }
    return wal;
}

SegmentedMarketDataWal::SegmentedMarketDataWal(fs::FileLock lock,
                                               SegmentedMarketDataWalConfig config,
                                               std::vector<MarketDataWalSegmentMetadata> segments,
                                               ActiveSegment active, std::uint64_t next_sequence,
                                               std::uint32_t chain, std::uint64_t written_sequence)
    : lock_(std::move(lock)),
      config_(std::move(config)),
      segments_(std::move(segments)),
      active_(std::move(active)),
      next_sequence_(next_sequence),
      chain_(chain),
      written_sequence_(written_sequence) {
    // Reserves one frame on top of the write-buffer threshold. Example: max_payload_bytes 1000
    // reserves 1000 + kHeaderBytes beyond write_buffer_bytes, while larger payloads are capped at
    // kFrameBufferCap.
    const std::uint64_t frame_cap = config_.max_payload_bytes + kHeaderBytes < kFrameBufferCap
                                        ? config_.max_payload_bytes + kHeaderBytes
                                        : kFrameBufferCap;
    buffer_.reserve(static_cast<std::size_t>(frame_cap + config_.write_buffer_bytes));
    remember_written_state();
}

// Buffered frames are written out on destruction with the result ignored; nothing is synced here.
SegmentedMarketDataWal::~SegmentedMarketDataWal() {
    (void)write_buffered();
}

// Snapshot of the state that matches what is in the file; write_buffered restores it when a write
// fails.
void SegmentedMarketDataWal::remember_written_state() {
    written_.next_sequence = next_sequence_;
    written_.chain = chain_;
    written_.active = active_.metadata;
    written_.appended_frames = counters_.appended_frames;
    written_.appended_bytes = counters_.appended_bytes;
    written_.unsynced_frames = counters_.unsynced_frames;
}

Status SegmentedMarketDataWal::write_buffered() {
    // After a failed write, every later flush, append and in-place begin returns the same error.
    if (fault_) {
        return Unexpected(*fault_);
    }
    if (buffer_.empty()) {
        return {};
    }
    // Frames built in place carry zero checksums until settled, so the chain is completed before
    // the bytes reach the file.
    settle_chain();
    // The segment's byte count as of the last successful write is the file offset where this
    // buffer starts.
    const std::uint64_t offset = written_.active.bytes;
    const std::size_t size = buffer_.size();
    fs::Status w = active_.file.write_all(buffer_.data(), size);
    // The buffer is dropped even on failure: the frames it held are lost, and the state below goes
    // back to the last successful write.
    buffer_.clear();
    unsettled_from_ = 0;
    if (w && config_.sync_policy.mode != SyncMode::EveryRecord) {
        // Start writing these pages back now, without waiting, so the fdatasync at the seal (or
        // the next flush) finds little left to do. Durability still comes only from that sync;
        // a failure here shows up there.
        active_.file.start_writeback(offset, size);
    }
    if (!w) {
        // Sequence numbers, chain, active metadata and counters are rolled back so they describe
        // only what reached the file, and the manifest row follows them.
        bump(counters_.write_failures);
        next_sequence_ = written_.next_sequence;
        chain_ = written_.chain;
        active_.metadata = written_.active;
        counters_.appended_frames = written_.appended_frames;
        counters_.appended_bytes = written_.appended_bytes;
        counters_.unsynced_frames = written_.unsynced_frames;
        refresh_active_manifest_row();
        fault_ = Error::os(w.error());
        return Unexpected(*fault_);
    }
    // Example: with next_sequence_ at 11, every frame up to 10 is now in the file.
    written_sequence_ = next_sequence_ - 1;
    remember_written_state();
    return {};
}

// Only the active file is synced. synced_sequence_ advances to the written sequence, not to frames
// still in the buffer. The snapshot's unsynced count is cleared too, so a later rollback does not
// bring back a stale count.
Status SegmentedMarketDataWal::sync_file() {
    if (fs::Status s = active_.file.sync_data(); !s) {
        bump(counters_.sync_failures);
        return Unexpected(Error::os(s.error()));
    }
    bump(counters_.syncs);
    counters_.unsynced_frames = 0;
    written_.unsynced_frames = 0;
    synced_sequence_ = written_sequence_;
    return {};
}

Status SegmentedMarketDataWal::sync() {
    // Buffered frames are written first so that the sync covers every frame appended so far.
    if (Status w = write_buffered(); !w) {
        return w;
    }
    return sync_file();
}

Status SegmentedMarketDataWal::rewrite_manifest() {
    // Settling first makes the manifest's chain value and its active row include frames built in
    // place.
    settle_chain();
    Status m = write_manifest(config_, segments_, next_sequence_, chain_);
    if (m) {
        bump(counters_.manifest_writes);
    } else {
        bump(counters_.manifest_failures);
    }
    return m;
}

// Copies the active segment's metadata into the last row of the segment list, which the manifest
// is formatted from.
void SegmentedMarketDataWal::refresh_active_manifest_row() {
    if (segments_.empty()) {
        return;
    }
    // Field by field: the path never changes for a segment, and copying it for every frame
    // would cost a string copy per append.
    MarketDataWalSegmentMetadata& row = segments_.back();
    const MarketDataWalSegmentMetadata& m = active_.metadata;
    if (row.path != m.path) {
        row.path = m.path;
    }
    row.first_sequence = m.first_sequence;
    row.last_sequence = m.last_sequence;
    row.id = m.id;
    row.bytes = m.bytes;
    row.frames = m.frames;
    row.last_checksum = m.last_checksum;
    row.sealed = m.sealed;
}

void SegmentedMarketDataWal::settle_chain() {
    // Frames from unsettled_from_ to the end of the buffer lack their chain. chain_frames is given
    // them and the current chain value and returns the new chain value, which also becomes the
    // segment's last checksum.
    if (unsettled_from_ == buffer_.size()) {
        return;
    }
    chain_ =
        chain_frames(buffer_.data() + unsettled_from_, buffer_.size() - unsettled_from_, chain_);
    unsettled_from_ = buffer_.size();
    active_.metadata.last_checksum = chain_;
    refresh_active_manifest_row();
}

Status SegmentedMarketDataWal::make_room_for(std::size_t payload_size) {
    // A segment left sealed, for example by seal_active_segment called on its own, is replaced
    // before anything is appended.
    if (active_.metadata.sealed) {
        if (Status r = rotate_to_new_segment(); !r) {
            return r;
        }
    }
    // Room for the frame and for the seal frame that must still follow it.
    const std::uint64_t incoming =
        sat_add(sat_add(kHeaderBytes, static_cast<std::uint64_t>(payload_size)), kHeaderBytes);
    // Example: a 100-byte payload needs 100 + 2 × kHeaderBytes, so the seal can still follow it;
    // if that does not fit, the segment is sealed first and a new one is started.
    if (segment_is_full(active_.metadata.bytes, incoming, config_.segment_byte_target)) {
        if (Status s = seal_active_segment(); !s) {
            return s;
        }
        if (Status r = rotate_to_new_segment(); !r) {
            return r;
        }
    }
    return {};
}

Result<std::uint64_t> SegmentedMarketDataWal::append_record(
    std::uint16_t kind, std::uint64_t source_sequence_1, std::uint64_t source_sequence_2,
    std::uint64_t ts_exchange_ns, std::uint64_t ts_recv_ns, std::span<const std::uint8_t> payload) {
    // Seal frames go through seal_active_segment, which also flushes, syncs and rewrites the
    // manifest.
    if (kind == kSegmentSealKind) {
        return Unexpected(Error::invalid_input("use seal_active_segment to append a segment seal"));
    }
    // The size limit is checked before any rotation, so an oversized payload changes nothing.
    if (payload.size() > config_.max_payload_bytes) {
        return Unexpected(
            Error::invalid_input("market-data WAL payload exceeds configured maximum"));
    }
    if (!fits_active(payload.size())) {
        if (Status room = make_room_for(payload.size()); !room) {
            return Unexpected(room.error());
        }
    }
    return append_frame(kind, source_sequence_1, source_sequence_2, ts_exchange_ns, ts_recv_ns,
                        payload);
}

// Reserves a frame at the end of the buffer and returns a pointer to its payload. The caller fills
// payload_size bytes and then calls finish_in_place with the same size. The pointer lasts only
// until the buffer next grows.
Result<std::uint8_t*> SegmentedMarketDataWal::begin_in_place(
    std::uint16_t kind, std::uint64_t source_sequence_1, std::uint64_t source_sequence_2,
    std::uint64_t ts_exchange_ns, std::uint64_t ts_recv_ns, std::size_t payload_size) {
    if (kind == kSegmentSealKind) {
        return Unexpected(Error::invalid_input("use seal_active_segment to append a segment seal"));
    }
    if (payload_size > config_.max_payload_bytes) {
        return Unexpected(
            Error::invalid_input("market-data WAL payload exceeds configured maximum"));
    }
    if (!fits_active(payload_size)) {
        if (Status room = make_room_for(payload_size); !room) {
            return Unexpected(room.error());
        }
    }
    if (next_sequence_ == kMaxU64) {
        return Unexpected(sequence_exhausted());
    }
    if (fault_) {
        return Unexpected(*fault_);
    }
    // Besides the configured maximum, the size must not exceed kMaxPayloadBytes; the header stores
    // it as a 32-bit value.
    if (payload_size > kMaxPayloadBytes) {
        return Unexpected(Error::invalid_input("market-data WAL payload is too large"));
    }
    // The previous checksum and the checksum stay zero until the chain is settled.
    const FrameHeader header{
        kind, next_sequence_, source_sequence_1, source_sequence_2, ts_exchange_ns, ts_recv_ns, 0};
    // unsettled_from_ is left where it was, so settle_chain will chain this frame together with
    // any others built in place.
    const std::size_t start = buffer_.size();
    buffer_.resize(start + kHeaderBytes + payload_size);
    std::uint8_t* frame = buffer_.data() + start;
    put_frame_header(frame, header, static_cast<std::uint32_t>(payload_size));
    return frame + kHeaderBytes;
}

// The frame is counted, but chain_ and the segment's last checksum are left alone; they catch up
// at the next settle_chain.
Result<std::uint64_t> SegmentedMarketDataWal::finish_in_place(std::size_t payload_size) {
    const std::uint64_t seq = next_sequence_;
    count_frame(seq, kHeaderBytes + payload_size, false);
    if (Status s = after_frame(); !s) {
        return Unexpected(s.error());
    }
    return seq;
}

// Shared by both append paths. sealed follows the latest frame, so only a seal frame leaves the
// segment sealed. seq + 1 cannot wrap, because both paths refuse a sequence at the maximum.
void SegmentedMarketDataWal::count_frame(std::uint64_t seq, std::uint64_t frame_bytes, bool seal) {
    MarketDataWalSegmentMetadata& m = active_.metadata;
    bump(m.bytes, frame_bytes);
    bump(m.frames);
    if (!m.first_sequence) {
        m.first_sequence = seq;
    }
    m.last_sequence = seq;
    m.sealed = seal;
    next_sequence_ = seq + 1;
    bump(counters_.appended_frames);
    bump(counters_.appended_bytes, frame_bytes);
    bump(counters_.unsynced_frames);
}

// The buffer is written once it reaches write_buffer_bytes, so a threshold of 0 writes every frame
// immediately; the policy then decides from the unsynced count whether to sync.
Status SegmentedMarketDataWal::after_frame() {
    if (buffer_.size() >= config_.write_buffer_bytes) {
        if (Status w = write_buffered(); !w) {
            return w;
        }
    }
    if (config_.sync_policy.due_after_record(counters_.unsynced_frames)) {
        return sync();
    }
    return {};
}

Result<std::uint64_t> SegmentedMarketDataWal::append_frame(
    std::uint16_t kind, std::uint64_t source_sequence_1, std::uint64_t source_sequence_2,
    std::uint64_t ts_exchange_ns, std::uint64_t ts_recv_ns, std::span<const std::uint8_t> payload) {
    if (next_sequence_ == kMaxU64) {
        return Unexpected(sequence_exhausted());
    }
    if (fault_) {
        return Unexpected(*fault_);
    }
    // Settling earlier in-place frames first makes chain_ the checksum of the frame just before
    // this one, and that checksum goes into this header.
    settle_chain();
    const std::uint64_t seq = next_sequence_;
    const FrameHeader header{
        kind, seq, source_sequence_1, source_sequence_2, ts_exchange_ns, ts_recv_ns, chain_};
    Result<std::uint32_t> checksum = append_encoded_frame(buffer_, payload, header);
    if (!checksum) {
        return Unexpected(checksum.error());
    }
    // This frame was chained as it was encoded, so the settled point moves past it.
    unsettled_from_ = buffer_.size();
    count_frame(seq, kHeaderBytes + payload.size(), kind == kSegmentSealKind);
    active_.metadata.last_checksum = *checksum;
    chain_ = *checksum;
    refresh_active_manifest_row();
    if (Status s = after_frame(); !s) {
        return Unexpected(s.error());
    }
    return seq;
}

// Sealing an already sealed segment does nothing. Otherwise the seal frame is appended, everything
// buffered is written (and synced for durable segments), and the manifest is rewritten; the next
// append then rotates.
Status SegmentedMarketDataWal::seal_active_segment() {
    if (active_.metadata.sealed) {
        return {};
    }
    Result<std::uint64_t> seal =
        append_frame(kSegmentSealKind, 0, 0, 0, 0, std::span<const std::uint8_t>());
    if (!seal) {
        return Unexpected(seal.error());
    }
    if (Status w = write_buffered(); !w) {
        return w;
    }
    bump(counters_.seals);
    // Every policy: a sealed segment is about to be closed, and later syncs touch only the
    // active file. Under EveryRecord the seal frame's own sync has covered it already.
    if (durable_segments(config_.sync_policy) && counters_.unsynced_frames > 0) {
        if (Status s = sync_file(); !s) {
            return s;
        }
    }
    return rewrite_manifest();
}

Status SegmentedMarketDataWal::rotate_to_new_segment() {
    // The id is checked before anything is written, so running out of ids leaves the log as it
    // was.
    const std::optional<MarketDataWalSegmentId> id = next_segment_id(active_.metadata.id);
    if (!id) {
        return Unexpected(segment_ids_exhausted());
    }
    if (Status w = write_buffered(); !w) {
        return w;
    }
    // The outgoing segment is made durable before the new one is created.
    if (durable_segments(config_.sync_policy) && counters_.unsynced_frames > 0) {
        if (Status s = sync_file(); !s) {
            return s;
        }
    }
    // The new segment is created before the old file is closed, so a creation failure leaves the
    // old segment active and open; errors from the close are ignored.
    Result<ActiveSegment> next = create_active_segment(config_.segment_root, *id, chain_);
    if (!next) {
        return Unexpected(next.error());
    }
    (void)active_.file.close();
    active_ = std::move(*next);
    segments_.push_back(active_.metadata);
    bump(counters_.rotations);
    // The new, empty segment becomes the rollback point for later failed writes.
    remember_written_state();
    return rewrite_manifest();
}

}  // namespace qx::persist::wal
