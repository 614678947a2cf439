// The QXWL record decoder, cursor and integrity report over arbitrary bytes. The input is
// copied into a buffer of exactly its size so that AddressSanitizer catches any read past it.
// Every decoded record must re-check to its own stored checksums and stay inside the buffer;
// the report must agree with a walk of the cursor and never claim more bytes than it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "common/check.h"
#include "execution_core/wal_integrity_report.h"
#include "execution_core/wal_record_view.h"
#include "execution_core/wal_replay_cursor.h"
#include "support/fnv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qx::exec;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses sequence verification; the rest is the log.
    const bool verify = (data[0] & 1) != 0;
    const std::size_t len = size - 1;
    std::unique_ptr<std::uint8_t[]> owned(new std::uint8_t[len == 0 ? 1 : len]);
    if (len != 0) {
        std::memcpy(owned.get(), data + 1, len);
    }
    const std::span<const std::uint8_t> buffer(owned.get(), len);

    WalReplayCursor cursor(buffer, verify);
    std::uint64_t records = 0;
    bool clean = false;
    for (;;) {
        auto next = cursor.next_record();
        if (!next) {
            FUZZ_CHECK(!next.error().message().empty());
            break;
        }
        if (!next->has_value()) {
            clean = true;
            break;
        }
        const WalRecordView& view = **next;
        ++records;
        FUZZ_CHECK(view.record_len == kWalHeaderLen + view.header.payload_len);
        FUZZ_CHECK(view.payload.data() >= buffer.data() &&
                   view.payload.data() + view.payload.size() <= buffer.data() + buffer.size());
        FUZZ_CHECK(compute_payload_checksum(view.payload) == view.header.payload_checksum);
        FUZZ_CHECK(compute_header_checksum(view.header) == view.header.header_checksum);
        const unsigned char* start = view.payload.data() - kWalHeaderLen;
        FUZZ_CHECK(qx::fnv1a64(start, kWalHeaderChecksumOffset) == view.header.header_checksum);
        unsigned char encoded[kWalHeaderLen];
        encode_wal_header(view.header, encoded);
        FUZZ_CHECK(std::memcmp(encoded, start, kWalHeaderLen) == 0);
    }

    const WalIntegrityReport report = WalIntegrityReport::inspect(buffer, verify);
    FUZZ_CHECK(report.valid_bytes <= len);
    FUZZ_CHECK(report.valid_bytes == cursor.position() || clean);
    FUZZ_CHECK(report.records == records);
    FUZZ_CHECK(report.clean == clean);
    FUZZ_CHECK(!clean || report.valid_bytes == len);
    FUZZ_CHECK(report.first_sequence.has_value() == (records > 0));
    FUZZ_CHECK(report.last_sequence == cursor.last_sequence());
    FUZZ_CHECK(report.checksum_mismatches + report.sequence_errors + (report.truncated ? 1 : 0) <=
               1);
    return 0;
}
