// Reads the records of a byte buffer one after another. With verification on, each record
// after the first must carry exactly the previous sequence + 1. A failing call leaves the
// cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "execution_core/wal_record_view.h"

namespace qx::exec {

class WalReplayCursor {
  public:
    WalReplayCursor(std::span<const std::uint8_t> buffer, bool verify_sequence) noexcept
        : buffer_(buffer), verify_(verify_sequence) {}
    // Continues a run of records whose last one, before `buffer`, carried `last_sequence`: the
    // first record of the buffer is verified against it.
    WalReplayCursor(std::span<const std::uint8_t> buffer, bool verify_sequence,
                    std::optional<WalSequence> last_sequence) noexcept
        : buffer_(buffer), verify_(verify_sequence), last_sequence_(last_sequence) {}

    // The next record; nullopt at the end of the buffer; or the error at the current position.
    Expected<std::optional<WalRecordView>, ExecutionWalError> next_record() noexcept;
    // The same without wrapping the record: on success `found` says whether `out` now holds
    // the next record (false at the end); otherwise the error at the current position.
    std::optional<ExecutionWalError> next_into(WalRecordView& out, bool& found) noexcept;

    std::size_t position() const noexcept { return position_; }
    std::optional<WalSequence> last_sequence() const noexcept { return last_sequence_; }

  private:
    static constexpr std::size_t kAhead = 4;

    // Hashes the next few whole records in the buffer together, so that decoding them needs
    // no hashing of its own. Leaves nothing when fewer than two whole records follow.
    void hash_ahead() noexcept;

    std::span<const std::uint8_t> buffer_;
    std::size_t ahead_offset_[kAhead] = {};
    WalComputedChecksums ahead_sums_[kAhead] = {};
    std::size_t ahead_count_ = 0;
    std::size_t ahead_next_ = 0;
    std::size_t position_ = 0;
    bool verify_ = true;
    std::optional<WalSequence> last_sequence_;
};

// The sequence check between consecutive records: nullopt when `current` follows `previous`.
std::optional<ExecutionWalError> check_next_sequence(WalSequence previous,
                                                     WalSequence current) noexcept;

}  // namespace qx::exec
