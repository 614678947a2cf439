/*
 * Walks the inspected segments in order, reading each frame's header and payload through a
 * SequentialReader over the one open file, passing over seal frames and counting undecodable ones.
 * With a clean-prefix scope and recorded damage, segments after the damaged one are not opened,
 * and the damaged one yields only the frames before the damaged frame. segment_offset_ counts
 * consumed bytes so that close_file and reopen_segment can resume mid-segment once the file's
 * device and inode match. Each error calls finish, which leaves the cursor at its end.
 */
#include "persist/wal_cursor.h"

#include <cstring>
#include <utility>

#include "persist/normalized_codec/normalized_decoder.h"
#include "persist/wal_frame.h"
#include "persist/wal_sequential_reader.h"

namespace qx::persist::wal {

Cursor::Cursor(MarketDataWalRootReport report, ReadScope scope) {
    summary_.report = std::move(report);
    // Prefix-only reading applies only when the inspection found damage; without damage the whole
    // log is read under either scope.
    prefix_only_ = scope == ReadScope::CleanPrefix && summary_.report.first_damage.has_value();
}

Cursor::~Cursor() = default;

void Cursor::finish() {
    done_ = true;
    reader_.reset();
    file_ = fs::File();
    // Frames in the report that were not taken count as skipped: a report of 50 frames with 30
    // taken gives 20 skipped.
    if (prefix_only_ && summary_.report.frames > taken_frames_) {
        summary_.skipped_frames = summary_.report.frames - taken_frames_;
    }
}

void Cursor::close_file() noexcept {
    reopen_ = reader_ != nullptr;  // without a reader the segment is spent: the next one follows
    reader_.reset();
    file_ = fs::File();
}

Result<void> Cursor::reopen_segment() {
    reopen_ = false;
    // segment_ was advanced past the open segment when it was opened, so segment_ - 1 is that
    // segment.
    const MarketDataWalSegmentMetadata& segment = summary_.report.segments[segment_ - 1];
    fs::Result<fs::File> file = fs::File::open_read(segment.path);
    if (!file) {
        return Unexpected(Error::os(segment.path + ": " + file.error()));
    }
    fs::Result<fs::Metadata> meta = file->metadata();
    if (!meta) {
        return Unexpected(Error::os(segment.path + ": " + meta.error()));
    }
    // A different device or inode, or a file now shorter than the bytes already consumed, means
    // resuming at the offset would read other data.
    if (meta->device != segment_file_.device || meta->inode != segment_file_.inode ||
        meta->size < segment_offset_) {
        return Unexpected(
            Error::invalid_data(segment.path + ": the segment file changed while it was read"));
    }
    if (fs::Status moved = file->seek(segment_offset_); !moved) {
        return Unexpected(Error::os(segment.path + ": " + moved.error()));
    }
    file_ = std::move(*file);
    reader_ = std::make_unique<SequentialReader>(file_);
    return {};
}

Result<bool> Cursor::open_next_segment() {
    reader_.reset();
    file_ = fs::File();
    segment_offset_ = 0;
    const auto& segments = summary_.report.segments;
    while (segment_ < segments.size()) {
        const MarketDataWalSegmentMetadata& segment = segments[segment_++];
        const Damage* damage = prefix_only_ ? &*summary_.report.first_damage : nullptr;
        // The first segment past the damaged one ends prefix reading.
        if (damage != nullptr && segment.id > damage->segment) {
            break;
        }
        if (!fs::metadata(segment.path)) {
            continue;  // gone since the inspection: nothing to read, as a missing segment reads
        }
        fs::Result<fs::File> file = fs::File::open_read(segment.path);
        if (!file) {
            return Unexpected(Error::os(file.error()));
        }
        fs::Result<fs::Metadata> meta = file->metadata();
        segment_file_ = meta ? *meta : fs::Metadata{};
        file_ = std::move(*file);
        reader_ = std::make_unique<SequentialReader>(file_);
        segment_frames_ = 0;
        limited_ = damage != nullptr && segment.id == damage->segment;
        // Damage at frame 5 gives a limit of 4 frames; damage at frame 0 gives 0, so none is read.
        frame_limit_ = limited_ && damage->frame > 0 ? damage->frame - 1 : 0;
        return true;
    }
    return false;
}

Result<bool> Cursor::next(std::uint64_t& wal_sequence, NormalizedMarketDataRecord& out) {
    while (!done_) {
        if (reopen_) {
            if (Result<void> reopened = reopen_segment(); !reopened) {
                finish();
                return Unexpected(reopened.error());
            }
        }
        // A spent reader or a reached frame limit moves on to the next segment.
        if (!reader_ || (limited_ && segment_frames_ >= frame_limit_)) {
            Result<bool> opened = open_next_segment();
            if (!opened || !*opened) {
                finish();
                if (!opened) {
                    return Unexpected(opened.error());
                }
                return false;
            }
            continue;  // the damaged segment may give no frame at all
        }
        std::uint8_t header[kHeaderBytes];
        std::size_t filled = 0;
        // consume may deliver the header in several pieces, which are gathered by offset; a short
        // count means the segment ended.
        Result<std::size_t> got =
            reader_->consume(sizeof header, [&](const std::uint8_t* p, std::size_t n) {
                std::memcpy(header + filled, p, n);
                filled += n;
            });
        if (!got) {
            finish();
            return Unexpected(got.error());
        }
        const StoredHeader h = decode_header(header);
        // A short, foreign or other-version header ends this segment quietly, as a torn tail does,
        // rather than failing the read.
        if (*got < sizeof header || !h.magic_ok || h.version != kFrameVersion) {
            reader_.reset();  // the end of this segment's complete frames
            continue;
        }
        if (!is_valid_kind(h.fields.kind)) {
            finish();
            return Unexpected(Error::invalid_data("invalid market-data WAL record kind"));
        }
        frame_.payload.clear();
        Result<std::size_t> body =
            reader_->consume(h.payload_length, [&](const std::uint8_t* p, std::size_t n) {
                frame_.payload.insert(frame_.payload.end(), p, p + n);
            });
        if (!body) {
            finish();
            return Unexpected(body.error());
        }
        if (*body < h.payload_length) {
            reader_.reset();  // a torn last frame
            continue;
        }
        // Offsets advance only for whole frames, so a reopen resumes at a frame boundary.
        bytes_read_ += sizeof header + h.payload_length;
        segment_offset_ += sizeof header + h.payload_length;
        ++segment_frames_;
        ++taken_frames_;
        // Seal frames count toward the frame limit and the taken frames, but return nothing.
        if (h.fields.kind == kSegmentSealKind) {
            continue;
        }
        frame_.set_header(h.fields);
        NormalizedDecodeResult decoded = decode_normalized_wal_record(frame_);
        // An undecodable frame is counted and skipped, and reading goes on with the next frame.
        if (!decoded) {
            ++summary_.undecodable;
            continue;
        }
        ++summary_.records;
        wal_sequence = frame_.wal_sequence;
        out = std::move(*decoded);
        return true;
    }
    return false;
}

}  // namespace qx::persist::wal
