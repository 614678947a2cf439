/*
 * Encodes checkpoints, decodes them and computes their checksum. One set of field writers
 * (write_head, write_order, write_position, write_checkpoint) is driven either by a PayloadWriter
 * that appends bytes or by ChecksumSink, which only hashes them, so the encoded bytes and the
 * checksum follow one field order. CheckpointChecksum runs the same writers piece by piece from a
 * running hash, for readers that never hold a whole checkpoint. The decoders read the fields back
 * in that order through PayloadReader, and decode_checkpoint compares the stored checksum with
 * checkpoint_checksum of what it decoded.
 */
#include "execution_log/checkpoint_codec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "execution_core/order_enums.h"
#include "execution_log/wal_payload.h"
#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx::exec {
namespace {

// Takes the place of a PayloadWriter when only the checksum is wanted: every field is fed to
// FNV-1a 64 in its encoded form instead of being appended to a buffer.
class ChecksumSink {
  public:
    // The seed defaults to the FNV offset basis; CheckpointChecksum passes its running hash
    // instead, so hashing resumes where the previous piece stopped.
    explicit ChecksumSink(std::uint64_t hash = kFnv1a64Offset) noexcept : hash_(hash) {}

    void u8(std::uint8_t v) noexcept { bytes(&v, 1); }
    void u16(std::uint16_t v) noexcept { little_endian(v); }
    void u32(std::uint32_t v) noexcept { little_endian(v); }
    void u64(std::uint64_t v) noexcept { little_endian(v); }
    void i64(std::int64_t v) noexcept { little_endian(v); }
    // Hashed as the low 64 bits, then the high 64 bits, each little-endian: the 16-byte
    // little-endian form. Converting to unsigned first keeps the shift defined for negative
    // amounts.
    void i128(Int128 v) noexcept {
        const auto u = static_cast<UInt128>(v);
        little_endian(static_cast<std::uint64_t>(u));
        little_endian(static_cast<std::uint64_t>(u >> 64));
    }
    void zeros(std::size_t count) noexcept { hash_ = fnv1a64_extend_zeros(hash_, count); }

    // Encoded as one length byte, the text, then zeros up to N: N + 1 bytes in all. For
    // FixedAscii<40> holding "ABC" that is the byte 3, three text bytes and 37 zeros, 41 bytes.
    template <std::size_t N>
    void fixed(const FixedAscii<N>& value) noexcept {
        const std::string_view text = value.text();
        u8(static_cast<std::uint8_t>(text.size()));
        bytes(text.data(), text.size());
        zeros(N - text.size());
    }

    void symbol(const ExecutionSymbol& value) noexcept {
        fixed(value.venue);
        fixed(value.symbol);
    }

    std::uint64_t hash() const noexcept { return hash_; }

  private:
    // le::put writes `v` little-endian, so the hash does not depend on the host's byte order.
    template <typename T>
    void little_endian(T v) noexcept {
        unsigned char buf[sizeof(T)];
        le::put(buf, v);
        bytes(buf, sizeof buf);
    }
    void bytes(const void* data, std::size_t size) noexcept {
        hash_ = fnv1a64_extend(hash_, data, size);
    }

    std::uint64_t hash_;
};

// This field order is the order record layout; decode_order_state reads the same fields in the
// same order, and a change to one has to be matched in the other and in kCheckpointOrderLen.
template <typename Sink>
void write_order(const OrderState& o, Sink& out) {
    out.fixed(o.client_order_id);
    out.fixed(o.current_client_order_id);
    out.fixed(o.venue_order_id);
    out.fixed(o.account);
    out.fixed(o.route);
    out.symbol(o.symbol);
    out.u8(to_code(o.side));
    out.u8(to_code(o.status));
    out.i64(o.quantity);
    out.i64(o.filled_qty);
    out.i64(o.leaves_qty);
    out.i64(o.avg_price);
    out.u64(o.updated_ts_ns);
}

// The position record layout; decode_checkpoint_position reads these fields in this order.
template <typename Sink>
void write_position(const CheckpointPosition& p, Sink& out) {
    out.fixed(p.first_id);
    out.fixed(p.second_id);
    out.symbol(p.symbol);
    out.u64(p.value_1);
    out.u64(p.value_2);
    out.u64(p.value_3);
    out.i128(p.amount);
    out.i64(p.value_4);
}

// The canonical encoding of the head: everything before the first order record.
template <typename Sink>
void write_head(const ExecutionCheckpoint& c, std::uint32_t order_count,
                std::uint32_t position_count, Sink& out) {
    // 4 magic bytes + 2 version + 2 reserved + 4 × 8 identifiers + 1 kill switch + 2 × 4 counts =
    // 49 bytes, the head length the decoder and store rely on.
    for (const char m : kCheckpointMagic) {
        out.u8(static_cast<std::uint8_t>(m));
    }
    out.u16(c.schema_version);
    out.zeros(2);
    out.u64(c.checkpoint_id);
    out.u64(c.generation);
    out.u64(c.wal_sequence);
    out.u64(c.route_config_hash);
    out.u8(c.kill_switch ? 1 : 0);
    out.u32(order_count);
    out.u32(position_count);
}

// The canonical encoding, with `checksum` in the checksum field.
template <typename Sink>
void write_checkpoint(const ExecutionCheckpoint& c, std::uint64_t checksum, Sink& out) {
    // The counts are written from the vectors' sizes, so the encoded head always agrees with the
    // records that follow it.
    write_head(c, static_cast<std::uint32_t>(c.orders.size()),
               static_cast<std::uint32_t>(c.positions.size()), out);
    for (const OrderState& o : c.orders) {
        write_order(o, out);
    }
    for (const CheckpointPosition& p : c.positions) {
        write_position(p, out);
    }
    // The checksum is the last 8 bytes, so the fixed part is 49 + 8 = 57 bytes.
    out.u64(checksum);
}

// Room for `count` records of `record_len` bytes, but never more than the unread bytes can
// hold: a count larger than the data runs into "truncated WAL payload" while reading instead.
template <typename T>
void reserve_bounded(std::vector<T>& records, std::uint32_t count, std::size_t record_len,
                     const PayloadReader& reader) {
    // For example, a head claiming 1,000,000 orders with 2,890 bytes unread reserves room for only
    // 10 orders of 289 bytes.
    records.reserve(std::min<std::size_t>(count, reader.remaining() / record_len));
}

}  // namespace

// The reservation matches the encoded length exactly, so the buffer is not reallocated while
// writing. The stored checksum is written unchanged, not recomputed.
std::vector<std::uint8_t> encode_checkpoint(const ExecutionCheckpoint& checkpoint) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kCheckpointFixedLen + checkpoint.orders.size() * kCheckpointOrderLen +
                  checkpoint.positions.size() * kCheckpointPositionLen);
    PayloadWriter writer(bytes);
    write_checkpoint(checkpoint, checkpoint.checksum, writer);
    return bytes;
}

// Passing 0 makes the checksum field hash as eight zero bytes, so a checkpoint's own checksum
// value never feeds into its checksum.
std::uint64_t checkpoint_checksum(const ExecutionCheckpoint& checkpoint) noexcept {
    ChecksumSink sink;
    write_checkpoint(checkpoint, 0, sink);
    return sink.hash();
}

// Call head first, then order for each order and position for each position in file order, then
// finish; any other order gives a different hash from checkpoint_checksum.
void CheckpointChecksum::head(const ExecutionCheckpoint& checkpoint, std::uint32_t order_count,
                              std::uint32_t position_count) noexcept {
    ChecksumSink sink(hash_);
    write_head(checkpoint, order_count, position_count, sink);
    hash_ = sink.hash();
}

void CheckpointChecksum::order(const OrderState& order) noexcept {
    ChecksumSink sink(hash_);
    write_order(order, sink);
    hash_ = sink.hash();
}

void CheckpointChecksum::position(const CheckpointPosition& position) noexcept {
    ChecksumSink sink(hash_);
    write_position(position, sink);
    hash_ = sink.hash();
}

// Hashes the eight zero bytes that stand for the checksum field, as checkpoint_checksum does.
// Being const, it leaves hash_ unchanged, so calling it twice gives the same value.
std::uint64_t CheckpointChecksum::finish() const noexcept {
    ChecksumSink sink(hash_);
    sink.u64(0);
    return sink.hash();
}

LogResult<OrderState> decode_order_state(PayloadReader& reader) {
    OrderState o;
    // The widths 40, 40, 48, 32 and 32 must match the FixedAscii sizes that write_order encodes
    // for these fields.
    QX_READ_FIELD(o.client_order_id, reader.fixed<40>());
    QX_READ_FIELD(o.current_client_order_id, reader.fixed<40>());
    QX_READ_FIELD(o.venue_order_id, reader.fixed<48>());
    QX_READ_FIELD(o.account, reader.fixed<32>());
    QX_READ_FIELD(o.route, reader.fixed<32>());
    QX_READ_FIELD(o.symbol, reader.symbol());
    // The one byte is reused: first for the side code, then for the status code.
    std::uint8_t code = 0;
    QX_READ_FIELD(code, reader.u8());
    QX_READ_FIELD(o.side, order_side_from_u8(code));
    QX_READ_FIELD(code, reader.u8());
    QX_READ_FIELD(o.status, order_status_from_u8(code));
    QX_READ_FIELD(o.quantity, reader.i64());
    QX_READ_FIELD(o.filled_qty, reader.i64());
    QX_READ_FIELD(o.leaves_qty, reader.i64());
    QX_READ_FIELD(o.avg_price, reader.i64());
    QX_READ_FIELD(o.updated_ts_ns, reader.u64());
    return o;
}

LogResult<CheckpointPosition> decode_checkpoint_position(PayloadReader& reader) {
    CheckpointPosition p;
    QX_READ_FIELD(p.first_id, reader.fixed<32>());
    QX_READ_FIELD(p.second_id, reader.fixed<32>());
    QX_READ_FIELD(p.symbol, reader.symbol());
    QX_READ_FIELD(p.value_1, reader.u64());
    QX_READ_FIELD(p.value_2, reader.u64());
    QX_READ_FIELD(p.value_3, reader.u64());
    QX_READ_FIELD(p.amount, reader.i128());
    QX_READ_FIELD(p.value_4, reader.i64());
    return p;
}

LogResult<CheckpointCounts> decode_checkpoint_head(PayloadReader& reader, ExecutionCheckpoint& c) {
    // The length check comes before memcmp, so the comparison never reads past the buffer, and a
    // buffer shorter than the magic reports truncation rather than a bad magic.
    if (reader.remaining() < sizeof kCheckpointMagic) {
        return log_failure(kTruncatedPayload);
    }
    if (std::memcmp(reader.unread().data(), kCheckpointMagic, sizeof kCheckpointMagic) != 0) {
        return log_failure("invalid checkpoint magic");
    }
    (void)reader.skip(sizeof kCheckpointMagic);
    QX_READ_FIELD(c.schema_version, reader.u16());
    // Only the exact schema version is accepted, older and newer alike being refused.
    if (c.schema_version != kCheckpointSchemaVersion) {
        return log_failure("unsupported checkpoint schema version " +
                           std::to_string(c.schema_version));
    }
    // The two reserved bytes are not looked at.
    if (auto reserved = reader.skip(2); !reserved) {
        return Unexpected(std::move(reserved).error());
    }
    QX_READ_FIELD(c.checkpoint_id, reader.u64());
    QX_READ_FIELD(c.generation, reader.u64());
    QX_READ_FIELD(c.wal_sequence, reader.u64());
    QX_READ_FIELD(c.route_config_hash, reader.u64());
    std::uint8_t kill_switch = 0;
    QX_READ_FIELD(kill_switch, reader.u8());
    // Any nonzero byte reads as true, and the checksum is then computed over the canonical byte 1.
    c.kill_switch = kill_switch != 0;
    CheckpointCounts counts;
    QX_READ_FIELD(counts.orders, reader.u32());
    QX_READ_FIELD(counts.positions, reader.u32());
    return counts;
}

LogResult<ExecutionCheckpoint> decode_checkpoint(std::span<const std::uint8_t> bytes) {
    PayloadReader reader(bytes);
    ExecutionCheckpoint c;
    LogResult<CheckpointCounts> counts = decode_checkpoint_head(reader, c);
    if (!counts) {
        return Unexpected(std::move(counts).error());
    }
    const std::uint32_t order_count = counts->orders;
    const std::uint32_t position_count = counts->positions;

    // The head's counts are used as they stand; a count larger than the data fails as truncation
    // inside the loop.
    reserve_bounded(c.orders, order_count, kCheckpointOrderLen, reader);
    for (std::uint32_t i = 0; i < order_count; ++i) {
        auto order = decode_order_state(reader);
        if (!order) {
            return Unexpected(std::move(order).error());
        }
        c.orders.push_back(*std::move(order));
    }
    reserve_bounded(c.positions, position_count, kCheckpointPositionLen, reader);
    for (std::uint32_t i = 0; i < position_count; ++i) {
        auto position = decode_checkpoint_position(reader);
        if (!position) {
            return Unexpected(std::move(position).error());
        }
        c.positions.push_back(*std::move(position));
    }

    QX_READ_FIELD(c.checksum, reader.u64());
    // Bytes after the checksum are reported before the checksum is compared, matching the order of
    // checks in the header comment.
    if (auto end = reader.finish(); !end) {
        return Unexpected(std::move(end).error());
    }
    // The checksum is recomputed from the decoded fields, in canonical form, not from the raw
    // bytes.
    if (checkpoint_checksum(c) != c.checksum) {
        return log_failure("checkpoint checksum mismatch");
    }
    return c;
}

}  // namespace qx::exec
