// A journal that keeps every record in order in memory; appending never fails.
//
// Records are kept compactly as bytes (see journal_record_codec.h) in large chunks, in groups
// of kGroupRecords: each group starts from a fresh codec context, and the position of each
// group's first record is indexed, so the i-th record is found by decoding forward from the
// start of its group. Reading gives back the record by value, exactly as it was appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "execution/execution_journal.h"
#include "execution/journal_record.h"
#include "execution/journal_record_codec.h"
#include "support/byte_chunks.h"

namespace qx::exec {

class InMemoryJournal final : public ExecutionJournal {
  public:
    static constexpr std::size_t kGroupRecords = 32;

    Expected<void, ExecutionError> record_command(JournalCommandKind kind,
                                                  const ClientOrderId& client_order_id,
                                                  std::uint64_t ts_ns) override {
        append(JournalCommand{kind, client_order_id, ts_ns});
        return {};
    }

    Expected<void, ExecutionError> record_event(const ExecutionEvent& event) override {
        append(event);
        return {};
    }

    std::size_t size() const noexcept { return size_; }
    // The memory the records take: their chunks and the group index.
    std::size_t storage_bytes() const noexcept {
        return bytes_.chunk_count() * ByteChunks::kChunkBytes +
               group_starts_.capacity() * sizeof(std::uint64_t);
    }

    // The i-th record in append order (i < size()).
    JournalRecord operator[](std::size_t i) const noexcept {
        JournalCodecContext context;
        std::uint64_t position = group_starts_[i / kGroupRecords];
        for (std::size_t skip = i % kGroupRecords; skip > 0; --skip) {
            (void)read(position, context);
        }
        return read(position, context);
    }

    // Calls visit(record) for every record in append order.
    template <typename Visit>
    void for_each(Visit&& visit) const {
        JournalCodecContext context;
        std::uint64_t position = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            if (i % kGroupRecords == 0) {
                context = JournalCodecContext{};
                position = group_starts_[i / kGroupRecords];
            }
            visit(read(position, context));
        }
    }

  private:
    // Decodes the record at `position` and moves `position` to the next record.
    JournalRecord read(std::uint64_t& position, JournalCodecContext& context) const noexcept {
        const std::uint8_t* begin = bytes_.at(position);
        const std::uint8_t* in = begin;
        JournalRecord record = decode_journal_record(in, context);
        position = bytes_.following(position + static_cast<std::uint64_t>(in - begin));
        return record;
    }

    template <typename Record>
    void append(const Record& record) {
        std::uint8_t encoded[kMaxJournalRecordBytes];
        const bool group_start = size_ % kGroupRecords == 0;
        if (group_start) {
            context_ = JournalCodecContext{};
        }
        const std::size_t length = encode_journal_record(record, context_, encoded);
        const std::uint64_t position = bytes_.append({encoded, length});
        if (group_start) {
            group_starts_.push_back(position);
        }
        ++size_;
    }

    ByteChunks bytes_;
    std::vector<std::uint64_t> group_starts_;
    JournalCodecContext context_;
    std::size_t size_ = 0;
};

}  // namespace qx::exec
