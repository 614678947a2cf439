// Decoding one write-ahead-log record: the checks in their order, the exact messages, and the
// view pointing into the caller's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "execution_core/wal_record_view.h"
#include "execution_core/wal_test_records.h"
#include "support/fnv.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::poke;
using qx_test::record;
using qx_test::reseal_header;
namespace off = qx_test::wal_offset;

// Turns a decode into text, "ok" on success and the error message otherwise, so table rows compare
// plain strings.
std::string decode_error(const Bytes& bytes) {
    const WalDecodeResult r = WalRecordView::decode(qx_test::view(bytes));
    return r ? std::string("ok") : r.error().message();
}

TEST(WalRecordHeader, ChecksumsAreFnv1a64OverTheEncodedBytes) {
    // Hashing no bytes gives the FNV-1a 64 offset basis, the value the empty-payload test names
    // kFnv1a64Offset.
    EXPECT_EQ(compute_payload_checksum({}), 0xcbf29ce484222325ull);
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(compute_payload_checksum(a), 0xaf63dc4c8601ec8cull);  // published FNV-1a 64 vector

    const Bytes bytes = record({.kind = 2,
                                .sequence = 77,
                                .payload = "xyz",
                                .flags = 3,
                                .aux = 9,
                                .prev_header_checksum = 0x1234});
    const WalDecodeResult r = WalRecordView::decode(qx_test::view(bytes));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(compute_header_checksum(r->header), r->header.header_checksum);
    // The header checksum covers the first 72 bytes, every header byte before the header checksum
    // field itself.
    EXPECT_EQ(r->header.header_checksum, fnv1a64(bytes.data(), 72));
    unsigned char again[kWalHeaderLen];
    // Re-encoding the decoded header must give back the same 80 bytes, so decoding drops or alters
    // no field.
    encode_wal_header(r->header, again);
    EXPECT_TRUE(std::equal(again, again + kWalHeaderLen, bytes.begin()));
}

TEST(WalRecordView, DecodesFieldsAndViewsThePayloadInPlace) {
    Bytes bytes = record({.kind = 9,
                          .sequence = 5,
                          .payload = "hello",
                          .flags = 0xBEEF,
                          .aux = 0x0102030405060708ull,
                          .prev_header_checksum = 42});
    bytes.push_back(0xEE);  // bytes of a following record are not looked at
    const WalDecodeResult r = WalRecordView::decode(qx_test::view(bytes));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->header.kind, 9);
    EXPECT_EQ(r->header.sequence, 5u);
    EXPECT_EQ(r->header.flags, 0xBEEF);
    EXPECT_EQ(r->header.aux_1, 0x0102030405060708ull);
    EXPECT_EQ(r->header.aux_4, 0x0102030405060708ull);
    EXPECT_EQ(r->header.prev_header_checksum, 42u);
    // 80 header bytes plus the 5-byte payload; the extra 0xEE byte is not counted.
    EXPECT_EQ(r->record_len, 85u);
    // The payload is a view into the caller's buffer at offset 80, not a copy, so it is only
    // usable while bytes lives.
    EXPECT_EQ(r->payload.data(), bytes.data() + 80);
    EXPECT_EQ(r->payload.size(), 5u);
}

TEST(WalRecordView, EmptyPayloadIsValid) {
    const Bytes bytes = record({.kind = 7, .sequence = 1, .payload = ""});
    const WalDecodeResult r = WalRecordView::decode(qx_test::view(bytes));
    ASSERT_TRUE(r);
    // An empty payload makes the record exactly its 80-byte header.
    EXPECT_EQ(r->record_len, 80u);
    EXPECT_EQ(r->header.payload_checksum, kFnv1a64Offset);
}

// Each row damages a fresh valid record and names the message the first failing check gives.
struct DecodeCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string message;
};

class WalRecordViewErrors : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(WalRecordViewErrors, ReportsTheFirstFailingCheck) {
    // The undamaged record is 80 + 10 = 90 bytes, the required size in the truncation rows; for
    // huge_payload_len it is 0xFFFFFFFF + 80 = 4294967375, so the sum does not wrap at 32 bits.
    Bytes bytes = record({.kind = 1, .sequence = 3, .payload = "0123456789"});
    GetParam().damage(bytes);
    const std::string& want = GetParam().message;
    // A row ending in ':' names only the checksum field; the values are pinned below.
    const std::string got = decode_error(bytes);
    // A row like "Payload checksum mismatch:" is compared with the first 26 characters of the
    // result, leaving out the two hex values.
    EXPECT_EQ(want.back() == ':' ? got.substr(0, want.size()) : got, want);
}

// Each damage is resealed where needed so that only the intended check can fail; several rows
// break two things at once to pin the order of the checks.
const DecodeCase kDecodeCases[] = {
    {"header_79_bytes", [](Bytes& b) { b.resize(79); },
     "truncated WAL frame: required 80, actual 79"},
    {"empty", [](Bytes& b) { b.clear(); }, "truncated WAL frame: required 80, actual 0"},
    {"short_buffer_beats_bad_magic",
     [](Bytes& b) {
         // Cut to 10 bytes before the magic is spoiled: the length check runs first, so the magic
         // is never read.
         b.resize(10);
         b[0] = 'X';
     },
     "truncated WAL frame: required 80, actual 10"},
    {"bad_magic", [](Bytes& b) { b[3] = 'X'; }, "invalid WAL magic 0x58575851"},
    {"bad_magic_beats_bad_version",
     [](Bytes& b) {
         // Zeroing byte 0 shows as the low byte of the reported value, so the magic is read
         // little-endian; the bad version next to it is never reached.
         b[0] = 0;
         poke<std::uint16_t>(b, off::kVersion, 2);
     },
     "invalid WAL magic 0x4c575800"},
    {"version_2",
     [](Bytes& b) {
         poke<std::uint16_t>(b, off::kVersion, 2);
         // Resealing makes the version the record's only defect.
         reseal_header(b);
     },
     "unsupported WAL version 2; expected 1"},
    {"version_beats_header_len",
     [](Bytes& b) {
         // Version 0 and header length 81 are both wrong and unsealed: the version check comes
         // first.
         poke<std::uint16_t>(b, off::kVersion, 0);
         poke<std::uint16_t>(b, off::kHeaderLen, 81);
     },
     "unsupported WAL version 0; expected 1"},
    {"header_len_64",
     [](Bytes& b) {
         poke<std::uint16_t>(b, off::kHeaderLen, 64);
         // Resealed so that only the header length, 64 rather than 80, is wrong.
         reseal_header(b);
     },
     "invalid WAL header length 64; expected 80"},
    {"header_len_beats_kind",
     [](Bytes& b) {
         poke<std::uint16_t>(b, off::kHeaderLen, 0);
         poke<std::uint16_t>(b, off::kKind, 0);
     },
     "invalid WAL header length 0; expected 80"},
    {"kind_0",
     [](Bytes& b) {
         // Resealed so the kind is the only defect; records of kinds 1, 2, 4, 7 and 9 decode in
         // these tests, while 0 and 10 are rejected.
         poke<std::uint16_t>(b, off::kKind, 0);
         reseal_header(b);
     },
     "unknown WAL record kind 0"},
    {"kind_10",
     [](Bytes& b) {
         poke<std::uint16_t>(b, off::kKind, 10);
         reseal_header(b);
     },
     "unknown WAL record kind 10"},
    {"kind_beats_truncation",
     [](Bytes& b) {
         // An unknown kind is reported before the payload length is checked against the 85 bytes
         // left.
         poke<std::uint16_t>(b, off::kKind, 0xFFFF);
         b.resize(85);
     },
     "unknown WAL record kind 65535"},
    {"payload_10_of_5_present", [](Bytes& b) { b.resize(85); },
     "truncated WAL frame: required 90, actual 85"},
    {"huge_payload_len", [](Bytes& b) { poke<std::uint32_t>(b, off::kPayloadLen, 0xFFFFFFFFu); },
     "truncated WAL frame: required 4294967375, actual 90"},
    {"truncation_beats_checksums",
     [](Bytes& b) {
         // One byte short, with a payload byte and a header byte flipped: truncation is reported
         // before either checksum.
         b.resize(89);
         b[80] ^= 1;
         b[20] ^= 1;
     },
     "truncated WAL frame: required 90, actual 89"},
    {"payload_byte_flipped", [](Bytes& b) { b[85] ^= 0x01; }, "Payload checksum mismatch:"},
    {"payload_checked_before_header",
     [](Bytes& b) {
         // A payload byte and the first header checksum byte at 72 are both flipped: the payload
         // checksum is checked before the header checksum.
         b[85] ^= 0x01;
         b[72] ^= 0x01;
     },
     "Payload checksum mismatch:"},
    {"payload_checksum_field_flipped", [](Bytes& b) { b[off::kPayloadChecksum] ^= 0x80; },
     "Payload checksum mismatch:"},
    {"header_checksum_field_flipped", [](Bytes& b) { b[off::kHeaderChecksum] ^= 0x01; },
     "Header checksum mismatch:"},
    {"flags_changed", [](Bytes& b) { poke<std::uint16_t>(b, off::kFlags, 1); },
     "Header checksum mismatch:"},
    {"aux_1_changed", [](Bytes& b) { b[off::kAux1] ^= 0x01; }, "Header checksum mismatch:"},
    {"aux_4_changed", [](Bytes& b) { b[off::kAux4 + 7] ^= 0x40; }, "Header checksum mismatch:"},
    {"sequence_changed", [](Bytes& b) { b[off::kSequence] ^= 0x02; }, "Header checksum mismatch:"},
    {"link_changed", [](Bytes& b) { b[off::kPrevChecksum + 3] ^= 0x10; },
     "Header checksum mismatch:"},
};

// Each row becomes its own test, named after the row.
INSTANTIATE_TEST_SUITE_P(Table, WalRecordViewErrors, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checksum rows above compare the prefix; this pins the whole text with both values.
TEST(WalRecordView, ChecksumMessageCarriesStoredThenComputedInLowerCaseHex) {
    Bytes bytes = record({.kind = 1, .sequence = 3, .payload = ""});
    // A stored payload checksum of 0xABC over an empty payload: the message gives the stored value
    // first, then the computed offset basis, both in lower-case hex.
    poke<std::uint64_t>(bytes, off::kPayloadChecksum, 0xABCull);
    EXPECT_EQ(decode_error(bytes),
              "Payload checksum mismatch: expected 0xabc, actual 0xcbf29ce484222325");

    bytes = record({.kind = 1, .sequence = 3, .payload = ""});
    // The correct header checksum, FNV-1a 64 over the 72 bytes before the checksum field, is
    // computed before the field is zeroed.
    const std::uint64_t good = fnv1a64(bytes.data(), 72);
    poke<std::uint64_t>(bytes, off::kHeaderChecksum, 0ull);
    char expected[96];
    // A stored zero prints as 0x0, so values carry no leading zeros.
    std::snprintf(expected, sizeof expected,
                  "Header checksum mismatch: expected 0x0, actual 0x%llx",
                  static_cast<unsigned long long>(good));
    EXPECT_EQ(decode_error(bytes), expected);
}

TEST(ExecutionWalError, WriterSideMessages) {
    using Kind = ExecutionWalError::Kind;
    // of takes the kind and two numbers, which the message shows in the order given.
    EXPECT_EQ(ExecutionWalError::of(Kind::BufferTooSmall, 80, 12).message(),
              "buffer too small: required 80, actual 12");
    EXPECT_EQ(ExecutionWalError::of(Kind::PayloadTooLarge, 70000, 65536).message(),
              "WAL payload length 70000 exceeds limit 65536");
}

}  // namespace
}  // namespace qx::exec
