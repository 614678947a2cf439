// Reads the records of a file one after another through a bounded window, so that reading a
// file of any length takes the same memory. It gives the verdicts a WalReplayCursor gives over
// the file's first `limit` bytes held in memory: the same records in the same order and, at the
// first bad record, the same error with the same numbers (a record that runs past the limit is
// "truncated WAL frame: required R, actual A", A counting the bytes from the record to the
// limit).
//
// A record is decoded in place when it fits the window. A longer one (the header allows a
// payload of up to 4 GiB) is checked by streaming its payload through the checksum; its view
// then holds only the first kLongPayloadPrefix bytes of the payload. That is more than any
// payload this library decodes, so a payload decoder comes to the same verdict on the prefix as
// on the whole ("trailing WAL payload bytes" or an earlier field's error).
//
// The limit is the length the caller takes the file to have (its length when it was listed,
// say); a file that turns out shorter ends where it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "execution_core/execution_wal_error.h"
#include "execution_core/wal_record_view.h"
#include "execution_core/wal_replay_cursor.h"
#include "support/file_window.h"
#include "support/fs.h"

namespace qx::exec {

class WalFileCursor {
  public:
    static constexpr std::size_t kDefaultWindow = std::size_t{1} << 20;
    static constexpr std::size_t kLongPayloadPrefix = 4096;

    // `file` must outlive the cursor. The window is at least one header long.
    WalFileCursor(const fs::File& file, std::uint64_t limit, bool verify_sequence,
                  std::size_t window = kDefaultWindow) noexcept;
    WalFileCursor(const WalFileCursor&) = delete;
    WalFileCursor& operator=(const WalFileCursor&) = delete;

    // As WalReplayCursor::next_into: on success `found` says whether `out` holds the next record
    // (false at the limit), and the view stays valid until the next call; otherwise the error
    // of the record at position(), which every later call repeats. A failure to read the file
    // is the outer error, with the system's text.
    fs::Result<std::optional<ExecutionWalError>> next_into(WalRecordView& out, bool& found);

    // File offset of the next record: after a decoding error, that of the bad record.
    std::uint64_t position() const noexcept { return base_ + records_.position(); }
    std::optional<WalSequence> last_sequence() const noexcept { return records_.last_sequence(); }
    // The limit, lowered when the file turned out shorter.
    std::uint64_t limit() const noexcept { return window_.limit(); }

  private:
    // Drops the records read from the window, reads on, and restarts the in-memory cursor over
    // what the window now holds.
    fs::Status refill();
    // The record at position(), which is longer than the window.
    fs::Result<std::optional<ExecutionWalError>> long_record(WalRecordView& out, bool& found);
    void restart() noexcept;

    fs::FileWindow window_;
    bool verify_;
    std::uint64_t base_ = 0;  // file offset of the in-memory cursor's buffer
    WalReplayCursor records_;
    std::optional<ExecutionWalError> failure_;
    // The header and the first payload bytes of the last long record.
    std::uint8_t long_[kWalHeaderLen + kLongPayloadPrefix] = {};
};

}  // namespace qx::exec
