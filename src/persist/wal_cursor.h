// Reading the records of a market-data write-ahead log one at a time, in log order: the pull
// form of read_inspected, for readers that merge the log with other inputs.
// One segment file is open at a time and frames are read through one buffer, so memory does
// not grow with the log or its segments. A reader of many inputs may close that file between
// two records (close_file) and the cursor reopens it where it stopped on the next read.
#pragma once

#include <cstdint>
#include <memory>

#include "persist/market_data_segmented/segment_root.h"
#include "persist/normalized_codec/normalized_record.h"
#include "persist/wal_frame.h"
#include "persist/wal_io_error.h"
#include "persist/wal_reader.h"
#include "support/fs.h"

namespace qx::persist::wal {

class SequentialReader;

class Cursor {
  public:
    // Reads the segments of `report` (from inspect_segment_root) within `scope`.
    Cursor(MarketDataWalRootReport report, ReadScope scope);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // The next decodable data record and its WAL sequence: true when one was read, false at
    // the end of what `scope` covers. Seal frames are passed over and frames that do not decode
    // are counted. A file that cannot be opened or read is an error, after which the cursor
    // stays at its end.
    Result<bool> next(std::uint64_t& wal_sequence, NormalizedMarketDataRecord& out);

    // Closes the open segment file, if any; the next call to next() opens it again and goes on
    // after the last record read.
    void close_file() noexcept;
    bool has_open_file() const noexcept { return file_.is_open(); }

    // The counts so far; complete once next has returned false.
    const ReadSummary& summary() const noexcept { return summary_; }
    // Bytes of segment files consumed so far.
    std::uint64_t bytes_read() const noexcept { return bytes_read_; }

  private:
    Result<bool> open_next_segment();
    Result<void> reopen_segment();
    void finish();

    ReadSummary summary_;
    bool prefix_only_ = false;
    std::size_t segment_ = 0;        // index of the next segment to open
    std::uint64_t frame_limit_ = 0;  // frames to take from the open segment (prefix only)
    bool limited_ = false;
    std::uint64_t segment_frames_ = 0;
    std::uint64_t taken_frames_ = 0;
    std::uint64_t bytes_read_ = 0;
    std::uint64_t segment_offset_ = 0;  // bytes of the open segment's frames consumed
    bool reopen_ = false;               // the open segment was closed between two records
    fs::Metadata segment_file_;         // which file the open segment is, to know it again
    fs::File file_;
    std::unique_ptr<SequentialReader> reader_;
    MarketDataWalRecord frame_;  // reused, so its payload storage is kept between frames
    bool done_ = false;
};

}  // namespace qx::persist::wal
