// The QXNE record decoder. The first two bytes are the kind of the frame said to carry the
// record, the rest are the record. A record that decodes must encode back to the same bytes
// (a trade's level field is the one field the decoder does not read), and the second reading
// must give the same record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/byte_reader.h"
#include "common/check.h"
#include "persist/normalized_codec/normalized_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qx::persist;
    qx_fuzz::ByteReader in(data, size);
    const std::uint16_t wal_kind = in.u16();
    const std::string record_text = in.rest();
    const std::span<const std::uint8_t> record(
        reinterpret_cast<const std::uint8_t*>(record_text.data()), record_text.size());

    const NormalizedDecodeResult decoded = decode_normalized_record(record, wal_kind);
    if (!decoded) {
        FUZZ_CHECK(!decoded.error().message().empty());
        return 0;
    }
    std::vector<std::uint8_t> encoded;
    FUZZ_CHECK(decoded->input().encode_into(encoded));
    FUZZ_CHECK(encoded.size() == record.size());
    std::vector<std::uint8_t> expected(record.begin(), record.end());
    if (decoded->kind == NormalizedMarketDataKind::Trade) {
        expected[14] = 0;
        expected[15] = 0;
    }
    FUZZ_CHECK(encoded == expected);

    const NormalizedDecodeResult again = decode_normalized_record(encoded, wal_kind);
    FUZZ_CHECK(again && *again == *decoded);
    return 0;
}
