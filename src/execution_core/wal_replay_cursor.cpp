/*
 * Walks a buffer of WAL records, decoding the record at position_ and, when verification is on,
 * checking its sequence against the last record accepted. hash_ahead computes the header and
 * payload checksums of the next four whole records in one fnv1a64_many call. next_into passes
 * those sums to decode only while the batch entry's offset equals position_, and otherwise lets
 * decode hash the bytes itself. position_ and last_sequence_ move only after a record has decoded
 * and passed the sequence check, so a failing call can be repeated with the same result.
 */
#include "execution_core/wal_replay_cursor.h"

#include <limits>

#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx::exec {

// With previous 7: a current of 7 or 5 gives SequenceRegressed(7, current), 9 gives SequenceGap(8,
// 9), and only 8 gives nullopt.
std::optional<ExecutionWalError> check_next_sequence(WalSequence previous,
                                                     WalSequence current) noexcept {
    using Kind = ExecutionWalError::Kind;
    if (current <= previous) {
        return ExecutionWalError::of(Kind::SequenceRegressed, previous, current);
    }
    // previous < current here, so previous + 1 cannot overflow; written saturating anyway.
    const WalSequence expected =
        previous == std::numeric_limits<WalSequence>::max() ? previous : previous + 1;
    if (current != expected) {
        return ExecutionWalError::of(Kind::SequenceGap, expected, current);
    }
    return std::nullopt;
}

void WalReplayCursor::hash_ahead() noexcept {
    ahead_count_ = 0;
    ahead_next_ = 0;
    const unsigned char* header[kAhead];
    const unsigned char* payload[kAhead];
    std::size_t payload_len[kAhead];
    std::size_t at = position_;
    std::size_t n = 0;
    // Stops at the first position without a whole header or whose payload length, read from header
    // offset 12, runs past the buffer; comparing remaining bytes instead of adding at + len keeps
    // the bound check from overflowing.
    while (n < kAhead && buffer_.size() - at >= kWalHeaderLen) {
        const unsigned char* b = buffer_.data() + at;
        const std::size_t len = le::get<std::uint32_t>(b + 12);
        if (buffer_.size() - at - kWalHeaderLen < len) {
            break;
        }
        ahead_offset_[n] = at;
        header[n] = b;
        payload[n] = b + kWalHeaderLen;
        payload_len[n] = len;
        ++n;
        at += kWalHeaderLen + len;
    }
    // Only a full batch is used; with fewer than four whole records left, ahead_count_ stays 0, so
    // every later next_into calls this again and decodes with its own hashing.
    if (n < kAhead) {
        return;  // the tail of the buffer is decoded one record at a time
    }
    // Headers and payloads are eight independent hashes.
    const unsigned char* const data[2 * kAhead] = {header[0],  header[1],  header[2],  header[3],
                                                   payload[0], payload[1], payload[2], payload[3]};
    // Each header hash covers only the bytes before the header checksum field, while each payload
    // hash covers the whole payload.
    const std::size_t size[2 * kAhead] = {kWalHeaderChecksumOffset, kWalHeaderChecksumOffset,
                                          kWalHeaderChecksumOffset, kWalHeaderChecksumOffset,
                                          payload_len[0],           payload_len[1],
                                          payload_len[2],           payload_len[3]};
    std::uint64_t sums[2 * kAhead];
    fnv1a64_many(data, size, sums);
    for (std::size_t k = 0; k < kAhead; ++k) {
        // WalComputedChecksums holds {payload, header}, so the payload sum comes from the second
        // half of sums and the header sum from the first.
        ahead_sums_[k] = {sums[kAhead + k], sums[k]};
    }
    ahead_count_ = kAhead;
}

std::optional<ExecutionWalError> WalReplayCursor::next_into(WalRecordView& out,
                                                            bool& found) noexcept {
    found = false;
    if (position_ >= buffer_.size()) {
        return std::nullopt;
    }
    if (ahead_next_ == ahead_count_) {
        hash_ahead();
    }
    // After a call that fails the sequence check, ahead_next_ has already moved but position_ has
    // not, so this entry no longer matches and the retry decodes without the batch.
    const bool known = ahead_next_ < ahead_count_ && ahead_offset_[ahead_next_] == position_;
    WalDecodeResult decoded =
        known ? WalRecordView::decode(buffer_.subspan(position_), ahead_sums_[ahead_next_])
              : WalRecordView::decode(buffer_.subspan(position_));
    if (!decoded) {
        return decoded.error();
    }
    // Advanced only after a successful decode, so a decode error leaves the same precomputed sums
    // for a retry.
    if (known) {
        ++ahead_next_;
    }
    const WalSequence sequence = decoded->header.sequence;
    if (verify_ && last_sequence_) {
        if (auto err = check_next_sequence(*last_sequence_, sequence)) {
            return err;
        }
    }
    // Recorded even with verification off, so last_sequence() always reports the last record read.
    last_sequence_ = sequence;
    position_ += decoded->record_len;
    out = *decoded;
    found = true;
    return std::nullopt;
}

Expected<std::optional<WalRecordView>, ExecutionWalError> WalReplayCursor::next_record() noexcept {
    WalRecordView record;
    bool found = false;
    if (auto error = next_into(record, found)) {
        return Unexpected(*error);
    }
    return found ? std::optional<WalRecordView>{record} : std::optional<WalRecordView>{};
}

}  // namespace qx::exec
