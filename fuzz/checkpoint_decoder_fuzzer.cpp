// The checkpoint decoder over arbitrary bytes. The input is copied into a buffer of exactly its
// size so that AddressSanitizer catches any read past it. Whatever decodes must be exactly as
// long as its canonical encoding (fixed-size records, no trailing bytes), carry its own
// checksum, and decode again from that canonical encoding to the same checkpoint.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/check.h"
#include "execution_log/checkpoint_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qx::exec;
    std::unique_ptr<std::uint8_t[]> owned(new std::uint8_t[size == 0 ? 1 : size]);
    if (size != 0) {
        std::memcpy(owned.get(), data, size);
    }
    const std::span<const std::uint8_t> input(owned.get(), size);

    const auto decoded = decode_checkpoint(input);
    if (!decoded) {
        FUZZ_CHECK(!log_message(decoded.error()).empty());
        return 0;
    }
    const ExecutionCheckpoint& c = *decoded;
    FUZZ_CHECK(c.schema_version == kCheckpointSchemaVersion);
    FUZZ_CHECK(checkpoint_checksum(c) == c.checksum);
    const std::vector<std::uint8_t> canonical = encode_checkpoint(c);
    FUZZ_CHECK(canonical.size() == size);
    FUZZ_CHECK(canonical.size() == kCheckpointFixedLen + c.orders.size() * kCheckpointOrderLen +
                                       c.positions.size() * kCheckpointPositionLen);
    const auto again = decode_checkpoint(canonical);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == c);
    return 0;
}
