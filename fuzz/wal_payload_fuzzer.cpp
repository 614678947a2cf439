// Command and event payloads over arbitrary bytes. The first byte picks the record kind (1 to
// 9); the rest is the payload, copied into a buffer of exactly its size so that AddressSanitizer
// catches any read past it. The quick validity check of the segment scan must agree with the
// full decoders, and whatever decodes must encode back to bytes that decode to the same record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "common/check.h"
#include "execution_log/wal_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qx::exec;
    if (size == 0) {
        return 0;
    }
    const auto kind = static_cast<std::uint16_t>(1 + data[0] % 9);
    const std::size_t len = size - 1;
    std::unique_ptr<std::uint8_t[]> owned(new std::uint8_t[len == 0 ? 1 : len]);
    if (len != 0) {
        std::memcpy(owned.get(), data + 1, len);
    }
    WalRecordView record;
    record.header.kind = kind;
    record.payload = std::span<const std::uint8_t>(owned.get(), len);

    const bool quick = decode_wal_payload(record).has_value();
    auto full = decode_recovery_wal_payload(record);
    FUZZ_CHECK(quick == full.has_value());
    if (!full) {
        FUZZ_CHECK(!full.error().detail.empty());
        return 0;
    }
    std::vector<std::uint8_t> again;
    if (const auto* command = std::get_if<WalCommand>(&*full)) {
        encode_wal_command(*command, again);
        auto back = decode_wal_command(again);
        FUZZ_CHECK(back.has_value() && *back == *command);
    } else if (const auto* event = std::get_if<ExecutionEvent>(&*full)) {
        encode_event_payload(*event, again);
        auto back = decode_event_payload(again);
        FUZZ_CHECK(back.has_value() && *back == *event);
    }
    return 0;
}
