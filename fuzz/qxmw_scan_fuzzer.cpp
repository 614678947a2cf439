// The frame-by-frame scan of one market-data write-ahead-log file. Input: one flag byte, the
// expected first sequence and previous checksum, the five filter ranges and the kind filter,
// then the file's bytes. With bit 0 of the flag byte set, the checksum chain of the file is
// repaired first, so the scan gets past the checksum checks. The summary must add up: counts
// within what the file can hold, collected frames matching the filter, a clean scan without
// failures, gaps or a torn tail.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/check.h"
#include "common/scratch_dir.h"
#include "common/wal_frames.h"
#include "persist/wal_scan.h"

namespace {

qx::persist::wal::FieldRange fuzzed_range(qx_fuzz::ByteReader& in, std::uint8_t present) {
    qx::persist::wal::FieldRange r;
    const std::uint8_t lo = in.u8();
    const std::uint8_t hi = in.u8();
    if ((present & 1) != 0) {
        r.min = lo;
    }
    if ((present & 2) != 0) {
        r.max = hi;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qx::persist::wal;
    qx_fuzz::ByteReader in(data, size);
    const std::uint8_t flags = in.u8();
    const std::uint64_t expected_sequence = in.u8();
    const std::uint32_t expected_previous = (flags & 2) != 0 ? in.u32() : 0;
    const std::uint16_t range_bits = in.u16();

    std::vector<MarketDataWalRecord> records;
    MarketDataWalFilter filter;
    filter.wal_sequence = fuzzed_range(in, static_cast<std::uint8_t>(range_bits));
    filter.source_sequence_1 = fuzzed_range(in, static_cast<std::uint8_t>(range_bits >> 2));
    filter.source_sequence_2 = fuzzed_range(in, static_cast<std::uint8_t>(range_bits >> 4));
    filter.ts_exchange_ns = fuzzed_range(in, static_cast<std::uint8_t>(range_bits >> 6));
    filter.ts_recv_ns = fuzzed_range(in, static_cast<std::uint8_t>(range_bits >> 8));
    filter.kind = static_cast<std::uint16_t>((range_bits >> 10) % 14);
    filter.records = &records;

    std::string bytes = in.rest();
    if ((flags & 1) != 0) {
        qx_fuzz::repair_frame_chain(bytes, expected_previous);
    }
    auto& scratch = qx_fuzz::ScratchDir::instance();
    const std::string path = scratch.write("segment.qxmw", bytes);

    const auto summary = scan_market_data_wal_into_from(path, expected_sequence, expected_previous,
                                                        (flags & 4) != 0 ? &filter : nullptr);
    scratch.clear();
    if (!summary) {
        FUZZ_CHECK(!summary.error().message.empty());
        return 0;
    }
    const MarketDataWalScanSummary& s = *summary;
    FUZZ_CHECK(s.bytes <= bytes.size());
    FUZZ_CHECK(s.frames * kHeaderBytes <= s.bytes);
    FUZZ_CHECK(s.clean == (s.integrity_failures == 0 && s.sequence_gaps == 0 && !s.truncated_tail));
    FUZZ_CHECK((s.frames == 0) == !s.last_sequence.has_value());
    FUZZ_CHECK(s.frames != 0 || (s.last_kind == 0 && s.last_checksum == expected_previous));
    FUZZ_CHECK(records.size() <= s.frames);
    for (const MarketDataWalRecord& r : records) {
        FrameHeader h;
        h.kind = r.kind;
        h.wal_sequence = r.wal_sequence;
        h.source_sequence_1 = r.source_sequence_1;
        h.source_sequence_2 = r.source_sequence_2;
        h.ts_exchange_ns = r.ts_exchange_ns;
        h.ts_recv_ns = r.ts_recv_ns;
        FUZZ_CHECK(filter.matches(h));
        FUZZ_CHECK(is_valid_kind(r.kind));
    }
    return 0;
}
