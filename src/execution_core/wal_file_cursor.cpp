#include "execution_core/wal_file_cursor.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/fnv.h"

namespace qx::exec {

WalFileCursor::WalFileCursor(const fs::File& file, std::uint64_t limit, bool verify_sequence,
                             std::size_t window) noexcept
    : window_(file, limit, std::max(window, kWalHeaderLen)),
      verify_(verify_sequence),
      records_(window_.bytes(), verify_sequence) {}

void WalFileCursor::restart() noexcept {
    base_ = window_.offset();
    records_ = WalReplayCursor(window_.bytes(), verify_, records_.last_sequence());
}

fs::Status WalFileCursor::refill() {
    window_.consume(records_.position());
    fs::Status filled = window_.fill(window_.capacity());
    restart();
    return filled;
}

fs::Result<std::optional<ExecutionWalError>> WalFileCursor::next_into(WalRecordView& out,
                                                                      bool& found) {
    found = false;
    if (failure_) {
        return failure_;
    }
    for (;;) {
        std::optional<ExecutionWalError> error = records_.next_into(out, found);
        if (!error) {
            if (found || window_.at_limit()) {
                return std::nullopt;
            }
        } else if (error->kind != ExecutionWalError::Kind::TruncatedFrame || window_.at_limit()) {
            // Every byte the verdict depends on is in the window: the header for a header
            // error, the whole record for a checksum or sequence error, and for a truncated
            // record everything up to the limit.
            failure_ = error;
            return failure_;
        } else if (error->a > window_.capacity()) {
            return long_record(out, found);
        }
        // The window ends inside the next record, or right after the last one read.
        if (fs::Status s = refill(); !s) {
            return Unexpected(std::move(s.error()));
        }
    }
}

fs::Result<std::optional<ExecutionWalError>> WalFileCursor::long_record(WalRecordView& out,
                                                                        bool& found) {
    using Kind = ExecutionWalError::Kind;
    // The header passed its checks (the record would otherwise have failed before its length
    // was looked at), so it is in the window whole.
    window_.consume(records_.position());
    restart();
    const std::uint64_t start = window_.offset();
    std::memcpy(long_, window_.bytes().data(), kWalHeaderLen);
    const WalRecordHeader header = read_wal_header_fields(long_);
    const std::uint64_t required = kWalHeaderLen + std::uint64_t{header.payload_len};
    auto truncated = [&]() {
        failure_ = ExecutionWalError::of(Kind::TruncatedFrame, required, window_.limit() - start);
        return failure_;
    };
    if (window_.limit() - start < required) {
        return truncated();
    }
    // Stream the payload through its checksum, keeping its first bytes. The window moves on
    // past the record; position() stays at its start until the record is accepted.
    window_.consume(kWalHeaderLen);
    std::uint64_t payload_sum = kFnv1a64Offset;
    std::size_t prefix = 0;
    std::uint64_t left = header.payload_len;
    while (left > 0) {
        if (fs::Status s = window_.fill(window_.capacity()); !s) {
            return Unexpected(std::move(s.error()));
        }
        const std::span<const std::uint8_t> held = window_.bytes();
        if (held.empty()) {
            return truncated();  // the file ended before the limit
        }
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(held.size(), left));
        const std::size_t keep = std::min(take, kLongPayloadPrefix - prefix);
        std::memcpy(long_ + kWalHeaderLen + prefix, held.data(), keep);
        prefix += keep;
        payload_sum = fnv1a64_extend(payload_sum, held.data(), take);
        window_.consume(take);
        left -= take;
    }
    if (payload_sum != header.payload_checksum) {
        failure_ = ExecutionWalError::checksum_mismatch(WalChecksumField::Payload,
                                                        header.payload_checksum, payload_sum);
        return failure_;
    }
    const std::uint64_t header_sum = fnv1a64(long_, kWalHeaderChecksumOffset);
    if (header_sum != header.header_checksum) {
        failure_ = ExecutionWalError::checksum_mismatch(WalChecksumField::Header,
                                                        header.header_checksum, header_sum);
        return failure_;
    }
    const std::optional<WalSequence> last = records_.last_sequence();
    if (verify_ && last) {
        if (std::optional<ExecutionWalError> e = check_next_sequence(*last, header.sequence)) {
            failure_ = e;
            return failure_;
        }
    }
    out.header = header;
    out.payload = std::span<const std::uint8_t>(long_ + kWalHeaderLen, prefix);
    out.record_len = static_cast<std::size_t>(required);
    found = true;
    base_ = window_.offset();
    records_ = WalReplayCursor(window_.bytes(), verify_, header.sequence);
    return std::nullopt;
}

}  // namespace qx::exec
