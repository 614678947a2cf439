/*
 * Scans one log file front to back through a SequentialReader. It reads each 64-byte header and
 * checks magic, version, kind, sequence and previous checksum, then streams the payload into an
 * FNV-1a hash that it compares with the stored checksum. The expected sequence and chain value
 * advance from each complete frame, and last_sequence and last_checksum let a caller carry the
 * chain into the next segment. Only a bad kind or an I/O failure is an error; all other damage is
 * recorded in the summary.
 */
#include "persist/wal_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "persist/wal_sequential_reader.h"
#include "support/fnv.h"
#include "support/fs.h"
#include "support/saturating.h"

namespace qx::persist::wal {
namespace {

// Marks the summary unclean and keeps the first place that made it so.
void note_damage(MarketDataWalScanSummary& s, DamageKind kind, std::uint64_t frame,
                 std::uint64_t offset, std::uint64_t expected = 0, std::uint64_t found = 0) {
    // Every call clears clean, but only the first call sets first_damage, so later problems in the
    // file are counted without replacing it.
    s.clean = false;
    if (!s.first_damage) {
        Damage d;
        d.kind = kind;
        d.frame = frame;
        d.offset = offset;
        d.expected = expected;
        d.found = found;
        s.first_damage = std::move(d);
    }
}

}  // namespace

Result<MarketDataWalScanSummary> scan_market_data_wal_into_from(
    const std::string& path, std::uint64_t expected_sequence,
    std::uint32_t expected_previous_checksum, MarketDataWalFilter* filter) {
    MarketDataWalScanSummary s;
    // Set before the early return, so a missing file passes the caller's chain value through
    // unchanged.
    s.last_checksum = expected_previous_checksum;
    // Any metadata failure is treated as a missing file and gives the empty, clean summary.
    if (!fs::metadata(path)) {
        return s;
    }
    fs::Result<fs::File> file = fs::File::open_read(path);
    if (!file) {
        return Unexpected(Error::os(file.error()));
    }
    SequentialReader reader(*file);
    std::uint64_t expected_seq = expected_sequence;
    std::uint32_t expected_prev = expected_previous_checksum;
    std::uint8_t header[kHeaderBytes];

    for (;;) {
        // The reader may hand the 64 header bytes over in two pieces across its buffer edge;
        // filled says where the next piece lands.
        std::size_t filled = 0;
        Result<std::size_t> got =
            reader.consume(sizeof header, [&](const std::uint8_t* p, std::size_t n) {
                std::memcpy(header + filled, p, n);
                filled += n;
            });
        if (!got) {
            return Unexpected(got.error());
        }
        // Zero bytes means the file ended exactly on a frame boundary, which is the normal end.
        if (*got == 0) {
            break;
        }
        // Index and offset of this frame, for the damage report.
        const std::uint64_t frame_no = s.frames + 1;
        // s.bytes sums the complete frames before this one, which is this frame's start. For
        // example, payloads of 10 and 0 place the third frame at byte 74 + 64 = 138.
        const std::uint64_t offset = s.bytes;
        if (*got < sizeof header) {
            note_damage(s, DamageKind::TornFrame, frame_no, offset);
            s.truncated_tail = true;
            break;
        }
        const StoredHeader h = decode_header(header);
        // The scan stops here rather than following this header's length to a next frame.
        if (!h.magic_ok || h.version != kFrameVersion) {
            s.integrity_failures = sat_add(s.integrity_failures, std::uint64_t{1});
            note_damage(s, DamageKind::BadMagicOrVersion, frame_no, offset);
            break;
        }
        if (!is_valid_kind(h.fields.kind)) {
            // Unlike every other check, an unknown kind fails the scan and discards the summary.
            return Unexpected(Error::invalid_data("invalid market-data WAL record kind"));
        }
        // After a gap, expected_seq follows the found value, so one jump counts once. For example,
        // expecting 21 and finding 41 makes 42 the next expected value.
        if (h.fields.wal_sequence != expected_seq) {
            s.sequence_gaps = sat_add(s.sequence_gaps, std::uint64_t{1});
            note_damage(s, DamageKind::SequenceGap, frame_no, offset, expected_seq,
                        h.fields.wal_sequence);
        }
        if (h.fields.previous_checksum != expected_prev) {
            s.integrity_failures = sat_add(s.integrity_failures, std::uint64_t{1});
            note_damage(s, DamageKind::ChainMismatch, frame_no, offset);
        }

        // The payload is read piece by piece, so a stated length beyond the end of the file
        // costs no more memory than the file holds.
        const bool collect =
            filter != nullptr && filter->records != nullptr && filter->matches(h.fields);
        std::vector<std::uint8_t> payload;
        // Starting from the header hash lets the payload be hashed piece by piece, so it is held
        // in memory only when collected.
        std::uint32_t hash = header_hash(header);
        Result<std::size_t> body =
            reader.consume(h.payload_length, [&](const std::uint8_t* p, std::size_t n) {
                hash = fnv1a32_extend(hash, p, n);
                if (collect) {
                    payload.insert(payload.end(), p, p + n);
                }
            });
        if (!body) {
            return Unexpected(body.error());
        }
        // A short body counts as torn: the frame is not counted, though a gap or chain mismatch
        // may already have been noted for it.
        if (*body < h.payload_length) {
            note_damage(s, DamageKind::TornFrame, frame_no, offset);
            s.truncated_tail = true;
            break;
        }
        if (hash != h.checksum) {
            s.integrity_failures = sat_add(s.integrity_failures, std::uint64_t{1});
            note_damage(s, DamageKind::ChecksumMismatch, frame_no, offset);
        }
        // A frame is collected even if its checksum failed; the filter looks only at header
        // fields.
        if (collect) {
            MarketDataWalRecord rec;
            rec.payload = std::move(payload);
            rec.set_header(h.fields);
            filter->records->push_back(std::move(rec));
        }
        s.frames = sat_add(s.frames, std::uint64_t{1});
        s.bytes = sat_add(s.bytes, kHeaderBytes + std::uint64_t{h.payload_length});
        s.last_sequence = h.fields.wal_sequence;
        s.last_kind = h.fields.kind;
        expected_seq = sat_add(h.fields.wal_sequence, std::uint64_t{1});
        // The stored checksum, not the computed hash, becomes the chain value, so one bad checksum
        // does not also fail the next frame's chain check.
        expected_prev = h.checksum;
    }
    s.last_checksum = expected_prev;
    return s;
}

}  // namespace qx::persist::wal
