// The checkpoint byte form: field placement, the checksum over the canonical encoding, and the
// load checks in their order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "execution_log/checkpoint_codec.h"
#include "execution_log/checkpoint_store.h"
#include "execution_log/checkpoint_test_data.h"
#include "helpers/scratch_dir.h"
#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::checkpoint_bytes;
using qx_test::test_checkpoint;
namespace off = qx_test::checkpoint_offset;

// Reads a little-endian value at a byte offset, the byte order the layout checks below expect.
template <typename T>
T peek(const Bytes& b, std::size_t at) {
    return le::get<T>(b.data() + at);
}

// Overwrites a little-endian field in place; the trailing checksum is not updated.
template <typename T>
void poke(Bytes& b, std::size_t at, T value) {
    le::put(b.data() + at, value);
}

// Gives "(loaded)" when the in-memory decoder accepts the bytes, else the logged text of its
// error.
std::string error_of(const Bytes& bytes) {
    const auto decoded = decode_checkpoint(bytes);
    return decoded ? std::string("(loaded)") : log_message(decoded.error());
}

// The same bytes as a file, read through the file loader (a bounded window, records kept only
// when the length matches the head) and through the check that keeps none; both must come to
// the verdict of the in-memory decoder.
std::string file_error_of(const Bytes& bytes) {
    qx_test::ScratchDir dir;
    const std::string path = dir / "c.qxchk";
    qx_test::write_bytes(path, bytes);
    const auto loaded = load_checkpoint_file(path);
    const auto checked = check_checkpoint_file(path);
    const std::string load = loaded ? std::string("(loaded)") : log_message(loaded.error());
    const std::string check = checked ? std::string("(loaded)") : log_message(checked.error());
    // The loader and the check must agree, including on which error comes first; only the loader's
    // text is returned for the caller's comparison.
    EXPECT_EQ(check, load);
    if (loaded) {
        // A file that loads must hold the same checkpoint the in-memory decoder produces from the
        // same bytes.
        EXPECT_EQ(*loaded, *decode_checkpoint(bytes));
    }
    return load;
}

TEST(CheckpointCodec, PlacesEveryFieldAtItsOffset) {
    const ExecutionCheckpoint c = test_checkpoint(2, 1);
    // Head layout: magic at 0, schema 1 at 4, two reserved zero bytes at 6, four u64 fields from 8
    // to 39, the kill switch byte at 40, then the u32 order and position counts at 41 and 45;
    // records start at 49, so the head is 49 bytes with no alignment padding.
    const Bytes b = checkpoint_bytes(c);
    ASSERT_EQ(b.size(), kCheckpointFixedLen + 2 * kCheckpointOrderLen + kCheckpointPositionLen);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QCHK");
    EXPECT_EQ(peek<std::uint16_t>(b, 4), 1);
    EXPECT_EQ(peek<std::uint16_t>(b, 6), 0);
    EXPECT_EQ(peek<std::uint64_t>(b, 8), c.checkpoint_id);
    EXPECT_EQ(peek<std::uint64_t>(b, 16), c.generation);
    EXPECT_EQ(peek<std::uint64_t>(b, 24), c.wal_sequence);
    EXPECT_EQ(peek<std::uint64_t>(b, 32), c.route_config_hash);
    EXPECT_EQ(b[40], 1);
    EXPECT_EQ(peek<std::uint32_t>(b, 41), 2u);
    EXPECT_EQ(peek<std::uint32_t>(b, 45), 1u);

    // First order: client_order_id "ord-1" as length byte + 40 bytes, zero padded.
    EXPECT_EQ(b[49], 5);
    // Each text field is a length byte then 40 bytes: the first starts at 49 with length 5, its
    // text at 50 to 54 and padding from 55, and the next text field starts at 49 + 41 = 90.
    EXPECT_EQ(std::string(b.begin() + 50, b.begin() + 55), "ord-1");
    EXPECT_EQ(b[55], 0);
    EXPECT_EQ(b[49 + 41], 7);  // current_client_order_id "ord-1-r"
    EXPECT_EQ(b[off::kFirstSide], 1);
    EXPECT_EQ(b[off::kFirstStatus], 3);
    // Counted from the status byte: quantity at +1, avg_price at +25 and updated_ts_ns at +33.
    EXPECT_EQ(peek<std::int64_t>(b, off::kFirstStatus + 1), c.orders[0].quantity);
    EXPECT_EQ(peek<std::int64_t>(b, off::kFirstStatus + 25), c.orders[0].avg_price);
    EXPECT_EQ(peek<std::uint64_t>(b, off::kFirstStatus + 33), c.orders[0].updated_ts_ns);
    // The side byte sits 247 bytes into each order record, so the second order's side follows one
    // full order length later.
    EXPECT_EQ(b[49 + kCheckpointOrderLen + 247], 2);  // the second order sells

    // The position: two ids and the symbol (116 bytes), three u64, the i128 amount, one i64.
    const std::size_t pos = 49 + 2 * kCheckpointOrderLen;
    // 4 is the length byte of the position's first text field.
    EXPECT_EQ(b[pos], 4);
    EXPECT_EQ(peek<std::uint64_t>(b, pos + 116), c.positions[0].value_1);
    // value_1 at 116 and value_3 at 132 leave value_2 at 124 between them.
    EXPECT_EQ(peek<std::uint64_t>(b, pos + 132), c.positions[0].value_3);
    // Cast to UInt128 so the shift by 64 gives the high word; the i128 amount is stored as two
    // little-endian halves, low at 140 and high at 148.
    const auto amount = static_cast<UInt128>(c.positions[0].amount);
    EXPECT_EQ(peek<std::uint64_t>(b, pos + 140), static_cast<std::uint64_t>(amount));
    EXPECT_EQ(peek<std::uint64_t>(b, pos + 148), static_cast<std::uint64_t>(amount >> 64));
    EXPECT_EQ(peek<std::int64_t>(b, pos + 156), -42);

    EXPECT_EQ(peek<std::uint64_t>(b, b.size() - 8), c.checksum);
}

TEST(CheckpointCodec, EmptyCheckpointIs57BytesAndEncodesKillSwitchOff) {
    ExecutionCheckpoint c;
    c.checkpoint_id = 1;
    const Bytes b = checkpoint_bytes(c);
    // With no records the encoding is the 49-byte head plus the 8-byte checksum.
    ASSERT_EQ(b.size(), 57u);
    // A default checkpoint has the kill switch off, written as 0.
    EXPECT_EQ(b[40], 0);
    EXPECT_EQ(peek<std::uint64_t>(b, 49), 0u);  // the checksum as held: not computed here
}

TEST(CheckpointCodec, ChecksumIsFnvOfTheEncodingWithTheChecksumZero) {
    for (std::size_t orders : {0u, 1u, 3u}) {
        ExecutionCheckpoint c = test_checkpoint(orders, orders + 1);
        c.checksum = 0xDEAD;  // whatever is held does not enter the checksum
        ExecutionCheckpoint zeroed = c;
        zeroed.checksum = 0;
        // Encoding with the checksum zeroed and hashing every byte gives the expected value, so
        // the checksum field is hashed as zero.
        const Bytes b = checkpoint_bytes(zeroed);
        EXPECT_EQ(checkpoint_checksum(c), fnv1a64(b.data(), b.size())) << orders;
    }
}

TEST(CheckpointCodec, RoundTripsOrdersAndPositions) {
    // The pairs cover no records, orders with positions, more positions than orders, and orders
    // alone.
    for (const auto& [orders, positions] : {std::pair{0u, 0u}, {2u, 1u}, {1u, 3u}, {5u, 0u}}) {
        const ExecutionCheckpoint c = test_checkpoint(orders, positions);
        const auto decoded = decode_checkpoint(checkpoint_bytes(c));
        ASSERT_TRUE(decoded) << log_message(decoded.error());
        EXPECT_EQ(*decoded, c);
    }
}

// Bytes that differ from the canonical encoding but outside what the checksum covers.
TEST(CheckpointCodec, NonCanonicalBytesLoadWhenTheChecksumIsOverTheCanonicalEncoding) {
    const ExecutionCheckpoint canonical = test_checkpoint(2, 1);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool kill_switch;
    };
    // Every change hits bytes the decoder discards or normalizes: reserved bytes, padding after a
    // text or in a position record, and kill switch bytes other than 0 and 1.
    const Case cases[] = {
        {"reserved bytes",
         [](Bytes& b) {
             b[off::kReserved] = 0xAA;
             b[off::kReserved + 1] = 0x55;
         },
         true},
        {"padding after a text", [](Bytes& b) { b[off::kFirstOrder + 1 + 5] = 'x'; }, true},
        {"position padding",
         [](Bytes& b) { b[off::kFirstOrder + 2 * kCheckpointOrderLen + 40] = 0xFF; }, true},
        {"kill byte 2", [](Bytes& b) { b[off::kKillSwitch] = 2; }, true},
        {"kill byte 0xFF", [](Bytes& b) { b[off::kKillSwitch] = 0xFF; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = checkpoint_bytes(canonical);
        c.change(b);
        const auto decoded = decode_checkpoint(b);
        ASSERT_TRUE(decoded) << log_message(decoded.error());
        // Decoding must give the canonical checkpoint and re-encoding its canonical bytes; kill
        // switch bytes 2 and 0xFF read as on, as the canonical 1 does.
        EXPECT_EQ(*decoded, canonical);
        EXPECT_EQ(checkpoint_bytes(*decoded), checkpoint_bytes(canonical));
    }
    // A checksum taken over the file's own non-canonical bytes is not the checkpoint checksum.
    Bytes raw = checkpoint_bytes(canonical);
    raw[off::kReserved] = 1;
    // The checksum is zeroed and then recomputed over the altered bytes, mirroring the canonical
    // rule on a non-canonical encoding; the decoder still rejects it because it hashes the
    // canonical re-encoding instead.
    poke<std::uint64_t>(raw, raw.size() - 8, 0);
    poke<std::uint64_t>(raw, raw.size() - 8, fnv1a64(raw.data(), raw.size()));
    EXPECT_EQ(error_of(raw), "checkpoint checksum mismatch");
}

TEST(CheckpointCodec, LoadChecksRunInOrder) {
    const Bytes good = checkpoint_bytes(test_checkpoint(2, 1));
    auto with = [&good](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // prefix(n) keeps the first n bytes of the good encoding, for cuts at each stage of reading.
    auto prefix = [&good](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
    auto bytes_of = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    // Counts far beyond the data: reading runs out of bytes long before any large reservation.
    Bytes hostile_orders = checkpoint_bytes(test_checkpoint(2, 0));
    poke<std::uint32_t>(hostile_orders, off::kOrderCount, 0xFFFFFFFF);
    Bytes hostile_empty = checkpoint_bytes(test_checkpoint(0, 0));
    poke<std::uint32_t>(hostile_empty, off::kOrderCount, 0xFFFFFFFF);
    // Count changes surface as length errors before any checksum: position count 2 runs out of
    // bytes, while count 0 leaves the position record as trailing bytes.
    const std::size_t checksum_at = good.size() - 8;
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // Order of checks, as the rows pin it: 4 bytes are needed before the magic is judged and 6
    // before the schema, which is judged before the reserved bytes are read; the full-length test
    // comes before the checksum, since an extra byte hides a flipped id; side and status are
    // judged as each is read and before the checksum, so an unsealed bad side reports itself even
    // when the bytes end right after it; side comes before status.
    const Case cases[] = {
        {"empty", {}, "truncated WAL payload"},
        {"3 bytes", prefix(3), "truncated WAL payload"},
        {"3 bytes of a wrong magic", bytes_of("QCX"), "truncated WAL payload"},
        {"magic QCHX", with([](Bytes& b) { b[3] = 'X'; }), "invalid checkpoint magic"},
        {"lower-case magic", with([](Bytes& b) { b[0] = 'q'; }), "invalid checkpoint magic"},
        {"magic only", prefix(4), "truncated WAL payload"},
        {"5 bytes", prefix(5), "truncated WAL payload"},
        {"schema 2", with([](Bytes& b) { poke<std::uint16_t>(b, off::kSchema, 2); }),
         "unsupported checkpoint schema version 2"},
        {"schema 0", with([](Bytes& b) { poke<std::uint16_t>(b, off::kSchema, 0); }),
         "unsupported checkpoint schema version 0"},
        {"schema 0x0100", with([](Bytes& b) { poke<std::uint16_t>(b, off::kSchema, 256); }),
         "unsupported checkpoint schema version 256"},
        {"schema 2 in 6 bytes", bytes_of(std::string_view("QCHK\x02\x00", 6)),
         "unsupported checkpoint schema version 2"},
        {"schema but no reserved bytes", prefix(7), "truncated WAL payload"},
        {"head without counts", prefix(44), "truncated WAL payload"},
        {"no checksum", prefix(good.size() - 8), "truncated WAL payload"},
        {"last byte missing", prefix(good.size() - 1), "truncated WAL payload"},
        {"one extra byte", with([](Bytes& b) { b.push_back(0); }), "trailing WAL payload bytes"},
        {"extra byte and a flipped field", with([](Bytes& b) {
             b.push_back(0);
             b[8] ^= 1;
         }),
         "trailing WAL payload bytes"},
        {"flipped id", with([](Bytes& b) { b[8] ^= 1; }), "checkpoint checksum mismatch"},
        {"flipped quantity", with([](Bytes& b) { b[off::kFirstStatus + 1] ^= 0x80; }),
         "checkpoint checksum mismatch"},
        {"flipped text", with([](Bytes& b) { b[off::kFirstOrder + 1] = 'O'; }),
         "checkpoint checksum mismatch"},
        {"kill switch 1 to 0", with([](Bytes& b) { b[off::kKillSwitch] = 0; }),
         "checkpoint checksum mismatch"},
        {"flipped checksum", with([checksum_at](Bytes& b) { b[checksum_at + 7] ^= 1; }),
         "checkpoint checksum mismatch"},
        {"position count 2", with([](Bytes& b) { poke<std::uint32_t>(b, off::kPositionCount, 2); }),
         "truncated WAL payload"},
        {"hostile order count", hostile_orders, "truncated WAL payload"},
        {"hostile order count, no records", hostile_empty, "truncated WAL payload"},
        {"hostile position count",
         with([](Bytes& b) { poke<std::uint32_t>(b, off::kPositionCount, 0xFFFFFFFF); }),
         "truncated WAL payload"},
        {"position count 0", with([](Bytes& b) { poke<std::uint32_t>(b, off::kPositionCount, 0); }),
         "trailing WAL payload bytes"},
        {"side 0", with([](Bytes& b) { b[off::kFirstSide] = 0; }), "invalid order side"},
        {"side 3", with([](Bytes& b) { b[off::kFirstSide] = 3; }), "invalid order side"},
        {"status 0", with([](Bytes& b) { b[off::kFirstStatus] = 0; }), "invalid order status"},
        {"status 13", with([](Bytes& b) { b[off::kFirstStatus] = 13; }), "invalid order status"},
        {"side checked before status", with([](Bytes& b) {
             b[off::kFirstSide] = 9;
             b[off::kFirstStatus] = 0;
         }),
         "invalid order side"},
        {"bad side in the second order",
         with([](Bytes& b) { b[off::kFirstSide + kCheckpointOrderLen] = 7; }),
         "invalid order side"},
        {"bad side, cut after it", with([](Bytes& b) {
             b[off::kFirstSide] = 0;
             b.resize(off::kFirstSide + 1);
         }),
         "invalid order side"},
        {"text length 41", with([](Bytes& b) { b[off::kFirstOrder] = 41; }),
         "WAL fixed field length exceeds capacity"},
        {"non-ASCII text", with([](Bytes& b) {
             b[off::kFirstOrder + 1] = 0xC3;
             b[off::kFirstOrder + 2] = 0xA9;
         }),
         "identifier must be ASCII"},
    };
    // Every row must give the same message from memory and from a file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.bytes), c.message);
        EXPECT_EQ(file_error_of(c.bytes), c.message);
    }
    // The undamaged bytes load through both file paths.
    EXPECT_EQ(file_error_of(good), "(loaded)");
}

TEST(CheckpointCodec, RecordReadersConsumeExactlyOneRecordAndReportTruncation) {
    const ExecutionCheckpoint c = test_checkpoint(1, 1);
    const Bytes all = checkpoint_bytes(c);
    // Spans over the first order record and the position record right after it, each exactly one
    // record long.
    const std::span<const std::uint8_t> order(all.data() + off::kFirstOrder, kCheckpointOrderLen);
    const std::span<const std::uint8_t> position(
        all.data() + off::kFirstOrder + kCheckpointOrderLen, kCheckpointPositionLen);
    PayloadReader orders(order);
    const auto o = decode_order_state(orders);
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, c.orders[0]);
    // Nothing left means the reader took exactly one order record.
    EXPECT_EQ(orders.remaining(), 0u);
    PayloadReader positions(position);
    const auto p = decode_checkpoint_position(positions);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.positions[0]);
    EXPECT_EQ(positions.remaining(), 0u);

    // One byte short, each reader reports truncation rather than a partial record.
    PayloadReader short_order(order.first(kCheckpointOrderLen - 1));
    const auto cut = decode_order_state(short_order);
    ASSERT_FALSE(cut);
    EXPECT_EQ(log_message(cut.error()), "truncated WAL payload");
    PayloadReader short_position(position.first(kCheckpointPositionLen - 1));
    const auto cut_position = decode_checkpoint_position(short_position);
    ASSERT_FALSE(cut_position);
    EXPECT_EQ(log_message(cut_position.error()), "truncated WAL payload");
}

}  // namespace
}  // namespace qx::exec
