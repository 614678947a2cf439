#include "execution_core/wal_replay_cursor.h"

#include <limits>

namespace qx::exec {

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

Expected<std::optional<WalRecordView>, ExecutionWalError> WalReplayCursor::next_record() noexcept {
    if (position_ >= buffer_.size()) {
        return std::optional<WalRecordView>{};
    }
    WalDecodeResult decoded = WalRecordView::decode(buffer_.subspan(position_));
    if (!decoded) {
        return Unexpected(decoded.error());
    }
    const WalSequence sequence = decoded->header.sequence;
    if (verify_ && last_sequence_) {
        if (auto err = check_next_sequence(*last_sequence_, sequence)) {
            return Unexpected(*err);
        }
    }
    last_sequence_ = sequence;
    position_ += decoded->record_len;
    return std::optional<WalRecordView>{*decoded};
}

}  // namespace qx::exec
