/*
 * Turns order commands (record kinds 1 to 3) and execution events (kinds 4 to 6) into fixed-layout
 * little-endian payloads and back. Each payload starts with a 16-bit version, a kind code and one
 * more byte, followed by fixed-capacity text fields, a symbol and integers. The decoders read
 * field by field through PayloadReader and end with finish(); the encoders write the same fields
 * in the same order through PayloadWriter. check_record_payload, used as the writer's record
 * check, first tries a byte-level test against offset tables and runs a full decoder only when
 * that test fails. decode_recovery_wal_payload hands the decoded values to recovery.
 */
#include "execution_log/wal_payload.h"

#include <string>
#include <utility>

#include "execution_log/payload_fields.h"
#include "support/little_endian.h"
#include "support/utf8.h"

namespace qx::exec {
namespace {

// The field order must match encode_submit_payload exactly, since nothing in the payload marks
// where one field ends.
LogResult<OrderRequest> read_submit_body(PayloadReader& r) {
    OrderRequest q;
    QX_READ_FIELD(q.client_order_id, r.fixed<40>());
    QX_READ_FIELD(q.account, r.fixed<32>());
    QX_READ_FIELD(q.route, r.fixed<32>());
    QX_READ_FIELD(q.tag, r.fixed<32>());
    QX_READ_FIELD(q.symbol, r.symbol());
    std::uint8_t code = 0;
    // One byte variable is reused for the three enum codes; each is converted and checked before
    // the next is read.
    QX_READ_FIELD(code, r.u8());
    QX_READ_FIELD(q.side, order_side_from_u8(code));
    QX_READ_FIELD(code, r.u8());
    QX_READ_FIELD(q.order_type, order_type_from_u8(code));
    QX_READ_FIELD(code, r.u8());
    QX_READ_FIELD(q.time_in_force, time_in_force_from_u8(code));
    // The reserved byte after time in force is skipped; its value is never checked.
    if (auto reserved = r.skip(1); !reserved) {
        return Unexpected(std::move(reserved).error());
    }
    QX_READ_FIELD(q.quantity, r.i64());
    QX_READ_FIELD(q.limit_price, r.i64());
    QX_READ_FIELD(q.stop_price, r.i64());
    QX_READ_FIELD(q.origin_ts_ns, r.u64());
    QX_READ_FIELD(q.ts_ns, r.u64());
    return q;
}

// The identifiers and symbol a cancel and an amend share, in their order.
template <typename Request>
LogResult<void> read_target_fields(PayloadReader& r, Request& q) {
    // These fields must stay in the same order as write_target_fields, which cancel and amend
    // share in the same way.
    QX_READ_FIELD(q.client_order_id, r.fixed<40>());
    QX_READ_FIELD(q.orig_client_order_id, r.fixed<40>());
    QX_READ_FIELD(q.venue_order_id, r.fixed<48>());
    QX_READ_FIELD(q.account, r.fixed<32>());
    QX_READ_FIELD(q.route, r.fixed<32>());
    QX_READ_FIELD(q.symbol, r.symbol());
    return {};
}

LogResult<CancelRequest> read_cancel_body(PayloadReader& r) {
    CancelRequest q;
    if (auto head = read_target_fields(r, q); !head) {
        return Unexpected(std::move(head).error());
    }
    QX_READ_FIELD(q.ts_ns, r.u64());
    return q;
}

LogResult<AmendRequest> read_amend_body(PayloadReader& r) {
    AmendRequest q;
    if (auto head = read_target_fields(r, q); !head) {
        return Unexpected(std::move(head).error());
    }
    QX_READ_FIELD(q.new_quantity, r.i64());
    QX_READ_FIELD(q.new_price, r.i64());
    QX_READ_FIELD(q.ts_ns, r.u64());
    return q;
}

// A legacy command carries only a client order id and a timestamp; its kind comes from the head,
// not from the body.
LogResult<LegacyWalCommand> read_legacy_body(PayloadReader& r, JournalCommandKind kind) {
    LegacyWalCommand c;
    c.kind = kind;
    QX_READ_FIELD(c.client_order_id, r.fixed<40>());
    QX_READ_FIELD(c.ts_ns, r.u64());
    return c;
}

template <typename T>
LogResult<WalCommand> finished(PayloadReader& r, LogResult<T> body) {
    // A body error is returned before finish() runs, so a field failure takes precedence over a
    // leftover-bytes or finish error.
    if (!body) {
        return Unexpected(std::move(body).error());
    }
    if (auto done = r.finish(); !done) {
        return Unexpected(std::move(done).error());
    }
    return WalCommand(*std::move(body));
}

void write_head(PayloadWriter& w, std::uint16_t version, JournalCommandKind kind) {
    w.u16(version);
    // The byte stored is the enum value plus one, and decode_wal_command subtracts one, so a kind
    // written here reads back as itself.
    w.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) + 1));
    w.u8(0);
}

template <typename Request>
void write_target_fields(PayloadWriter& w, const Request& q) {
    w.fixed(q.client_order_id);
    w.fixed(q.orig_client_order_id);
    w.fixed(q.venue_order_id);
    w.fixed(q.account);
    w.fixed(q.route);
    w.symbol(q.symbol);
}

// The fast answer to "does this payload decode?", read straight from the fixed layout without
// building any record. It must agree exactly with the decoders; when it says no, the decoder
// runs to find which check fails and with what message.
struct FixedField {
    std::uint16_t offset;
    std::uint8_t capacity;
};

// Each table entry names a length byte at `offset` with the text right after it. The field passes
// only when the length is at most the capacity and those bytes are ASCII; for example, {4, 40}
// fails on a length byte of 41. The caller must already have checked the payload size, since
// nothing here checks bounds.
bool fixed_fields_ok(const std::uint8_t* p, std::span<const FixedField> fields) noexcept {
    for (const FixedField& f : fields) {
        const std::size_t len = p[f.offset];
        if (len > f.capacity || !is_ascii({reinterpret_cast<const char*>(p + f.offset + 1), len})) {
            return false;
        }
    }
    return true;
}

bool code_in(std::uint8_t code, std::uint8_t first, std::uint8_t last) noexcept {
    return code >= first && code <= last;
}

// These offsets must stay in step with the encoders' field order and sizes; if they drift, the
// fast check disagrees with the decoders.
constexpr FixedField kEventFields[] = {{4, 40},   {45, 40},  {86, 48},  {135, 48}, {184, 32},
                                       {217, 32}, {250, 16}, {267, 32}, {357, 128}};
constexpr FixedField kSubmitFields[] = {{4, 40},   {45, 32},  {78, 32},
                                        {111, 32}, {144, 16}, {161, 32}};
constexpr FixedField kTargetFields[] = {{4, 40},   {45, 40},  {86, 48}, {135, 32},
                                        {168, 32}, {201, 16}, {218, 32}};
constexpr FixedField kLegacyFields[] = {{4, 40}};

bool event_payload_ok(std::span<const std::uint8_t> b) noexcept {
    const std::uint8_t* p = b.data();
    // The size check comes first, and && stops there, so none of the fixed offsets is read past
    // the end of a short payload.
    return b.size() == kEventPayloadLen && le::get<std::uint16_t>(p) == kEventPayloadVersion &&
           code_in(p[2], 1, 13) && code_in(p[3], 1, 12) && code_in(p[356], 0, 12) &&
           fixed_fields_ok(p, kEventFields);
}

bool command_payload_ok(std::span<const std::uint8_t> b) noexcept {
    // The size is checked before b[2] is read, and the kind code before the version, in the same
    // order decode_wal_command uses.
    if (b.size() < 4 || !code_in(b[2], 1, 3)) {
        return false;
    }
    const std::uint8_t* p = b.data();
    const auto version = le::get<std::uint16_t>(p);
    if (version == kLegacyCommandPayloadVersion) {
        return b.size() == kLegacyCommandPayloadLen && fixed_fields_ok(p, kLegacyFields);
    }
    if (version != kFullCommandPayloadVersion) {
        return false;
    }
    // p[2] is already known to be 1 to 3, so default covers only code 3.
    switch (p[2]) {
        case 1:
            return b.size() == kSubmitPayloadLen && code_in(p[194], 1, 2) &&
                   code_in(p[195], 1, 4) && code_in(p[196], 1, 5) &&
                   fixed_fields_ok(p, kSubmitFields);
        case 2:
            return b.size() == kCancelPayloadLen && fixed_fields_ok(p, kTargetFields);
        default:
            return b.size() == kAmendPayloadLen && fixed_fields_ok(p, kTargetFields);
    }
}

}  // namespace

const char* journal_command_kind_name(JournalCommandKind kind) noexcept {
    switch (kind) {
        case JournalCommandKind::Submit:
            return "Submit";
        case JournalCommandKind::Cancel:
            return "Cancel";
        case JournalCommandKind::Amend:
            return "Amend";
    }
    // Reached only by a value outside the three named kinds.
    return "Unknown";
}

// These converters wrap the optional code lookups in a LogResult; the fixed message is what a
// refused record reports.
LogResult<OrderSide> order_side_from_u8(std::uint8_t code) {
    if (auto v = order_side_from_code(code)) {
        return *v;
    }
    return log_failure("invalid order side");
}

LogResult<OrderType> order_type_from_u8(std::uint8_t code) {
    if (auto v = order_type_from_code(code)) {
        return *v;
    }
    return log_failure("invalid order type");
}

LogResult<TimeInForce> time_in_force_from_u8(std::uint8_t code) {
    if (auto v = time_in_force_from_code(code)) {
        return *v;
    }
    return log_failure("invalid time in force");
}

LogResult<OrderStatus> order_status_from_u8(std::uint8_t code) {
    if (auto v = order_status_from_code(code)) {
        return *v;
    }
    return log_failure("invalid order status");
}

LogResult<RiskRejectReason> risk_reason_from_u8(std::uint8_t code) {
    if (auto v = risk_reject_reason_from_code(code)) {
        return *v;
    }
    return log_failure("invalid risk reason");
}

// The checks run in a set order: under 3 bytes, then the kind code, then exactly 3 bytes, then the
// version. For example, a 3-byte payload with kind code 7 reports "invalid WAL command kind"
// rather than a truncation.
LogResult<WalCommand> decode_wal_command(std::span<const std::uint8_t> payload) {
    const std::size_t n = payload.size();
    if (n < 3) {
        return log_failure(kTruncatedPayload);
    }
    const std::uint8_t kind_code = payload[2];
    if (kind_code < 1 || kind_code > 3) {
        return log_failure("invalid WAL command kind");
    }
    if (n == 3) {
        return log_failure(kTruncatedPayload);
    }
    // Codes 1 to 3 become kinds 0 to 2, undoing write_head's plus one.
    const auto kind = static_cast<JournalCommandKind>(kind_code - 1);
    const auto version = le::get<std::uint16_t>(payload.data());
    PayloadReader r(payload);
    (void)r.skip(4);  // version, kind and the reserved byte (n > 3 here)
    if (version == kLegacyCommandPayloadVersion) {
        return finished(r, read_legacy_body(r, kind));
    }
    if (version != kFullCommandPayloadVersion) {
        return log_failure("unsupported WAL command payload version " + std::to_string(version));
    }
    // The legacy version has already returned above, so this switch handles only full-version
    // bodies.
    switch (kind) {
        case JournalCommandKind::Submit:
            return finished(r, read_submit_body(r));
        case JournalCommandKind::Cancel:
            return finished(r, read_cancel_body(r));
        case JournalCommandKind::Amend:
            return finished(r, read_amend_body(r));
    }
    // Reached only if `kind` is none of the three cases above.
    return log_failure("invalid WAL command kind");
}

LogResult<ExecutionEvent> decode_event_payload(std::span<const std::uint8_t> payload) {
    const std::size_t n = payload.size();
    if (n < 2) {
        return log_failure(kTruncatedPayload);
    }
    // Unlike commands, events check the version before the kind code; a 2-byte payload with the
    // right version reports a truncation.
    const auto version = le::get<std::uint16_t>(payload.data());
    if (version != kEventPayloadVersion) {
        return log_failure("unsupported WAL payload version " + std::to_string(version));
    }
    if (n == 2) {
        return log_failure(kTruncatedPayload);
    }
    ExecutionEvent e;
    if (auto kind = execution_type_from_code(payload[2])) {
        e.kind = *kind;
    } else {
        return log_failure("invalid execution type");
    }
    if (n == 3) {
        return log_failure(kTruncatedPayload);
    }
    // The kind and status come straight from bytes 2 and 3, so the reader skips those four head
    // bytes before reading text fields.
    QX_READ_FIELD(e.status, order_status_from_u8(payload[3]));
    PayloadReader r(payload);
    (void)r.skip(4);
    QX_READ_FIELD(e.client_order_id, r.fixed<40>());
    QX_READ_FIELD(e.orig_client_order_id, r.fixed<40>());
    QX_READ_FIELD(e.venue_order_id, r.fixed<48>());
    QX_READ_FIELD(e.execution_id, r.fixed<48>());
    QX_READ_FIELD(e.account, r.fixed<32>());
    QX_READ_FIELD(e.route, r.fixed<32>());
    QX_READ_FIELD(e.symbol, r.symbol());
    QX_READ_FIELD(e.last_qty, r.i64());
    QX_READ_FIELD(e.last_price, r.i64());
    QX_READ_FIELD(e.cum_qty, r.i64());
    QX_READ_FIELD(e.leaves_qty, r.i64());
    QX_READ_FIELD(e.avg_price, r.i64());
    QX_READ_FIELD(e.origin_ts_ns, r.u64());
    QX_READ_FIELD(e.ts_ns, r.u64());
    std::uint8_t reason = 0;
    QX_READ_FIELD(reason, r.u8());
    QX_READ_FIELD(e.reject_reason, risk_reason_from_u8(reason));
    QX_READ_FIELD(e.text, r.fixed<128>());
    // Without this, a payload longer than the event layout would decode as if it were valid.
    if (auto done = r.finish(); !done) {
        return Unexpected(std::move(done).error());
    }
    return e;
}

LogResult<void> check_record_payload(std::uint16_t kind, std::span<const std::uint8_t> payload) {
    // Kinds outside 1 to 6 are passed without inspection. When the fast test says no, a decoder
    // runs to produce the error message; if that decoder succeeds anyway, the record is still
    // accepted.
    if ((kind >= 1 && kind <= 3 && command_payload_ok(payload)) ||
        (kind >= 4 && kind <= 6 && event_payload_ok(payload))) {
        return {};
    }
    if (kind >= 1 && kind <= 3) {
        if (auto c = decode_wal_command(payload); !c) {
            return Unexpected(std::move(c).error());
        }
    } else if (kind >= 4 && kind <= 6) {
        if (auto e = decode_event_payload(payload); !e) {
            return Unexpected(std::move(e).error());
        }
    }
    return {};
}

LogResult<void> decode_wal_payload(const WalRecordView& record) {
    // Only checks that the payload decodes; the decoded values are thrown away.
    return check_record_payload(record.header.kind, record.payload);
}

// Kinds outside 1 to 6 are not inspected and become an empty OtherWalPayload.
LogResult<WalPayload> decode_recovery_wal_payload(const WalRecordView& record) {
    const std::uint16_t kind = record.header.kind;
    if (kind >= 1 && kind <= 3) {
        auto c = decode_wal_command(record.payload);
        if (!c) {
            return Unexpected(std::move(c).error());
        }
        return WalPayload(*std::move(c));
    }
    if (kind >= 4 && kind <= 6) {
        auto e = decode_event_payload(record.payload);
        if (!e) {
            return Unexpected(std::move(e).error());
        }
        return WalPayload(*std::move(e));
    }
    return WalPayload(OtherWalPayload{});
}

void encode_submit_payload(const OrderRequest& q, std::vector<std::uint8_t>& out) {
    PayloadWriter w(out);
    // Every field follows the order read_submit_body reads them in, and the zero byte after the
    // three codes is the reserved byte that the reader skips.
    write_head(w, kFullCommandPayloadVersion, JournalCommandKind::Submit);
    w.fixed(q.client_order_id);
    w.fixed(q.account);
    w.fixed(q.route);
    w.fixed(q.tag);
    w.symbol(q.symbol);
    w.u8(to_code(q.side));
    w.u8(to_code(q.order_type));
    w.u8(to_code(q.time_in_force));
    w.u8(0);
    w.i64(q.quantity);
    w.i64(q.limit_price);
    w.i64(q.stop_price);
    w.u64(q.origin_ts_ns);
    w.u64(q.ts_ns);
}

void encode_cancel_payload(const CancelRequest& q, std::vector<std::uint8_t>& out) {
    PayloadWriter w(out);
    write_head(w, kFullCommandPayloadVersion, JournalCommandKind::Cancel);
    write_target_fields(w, q);
    w.u64(q.ts_ns);
}

void encode_amend_payload(const AmendRequest& q, std::vector<std::uint8_t>& out) {
    PayloadWriter w(out);
    write_head(w, kFullCommandPayloadVersion, JournalCommandKind::Amend);
    write_target_fields(w, q);
    w.i64(q.new_quantity);
    w.i64(q.new_price);
    w.u64(q.ts_ns);
}

// Writes the legacy version into the head, so decode_wal_command takes the short legacy body for
// this payload.
void encode_legacy_command_payload(const LegacyWalCommand& c, std::vector<std::uint8_t>& out) {
    PayloadWriter w(out);
    write_head(w, kLegacyCommandPayloadVersion, c.kind);
    w.fixed(c.client_order_id);
    w.u64(c.ts_ns);
}

void encode_wal_command(const WalCommand& command, std::vector<std::uint8_t>& out) {
    // Each alternative of WalCommand goes to its own encoder, and std::visit requires a handler
    // for every one of them.
    struct Visitor {
        std::vector<std::uint8_t>& out;
        void operator()(const OrderRequest& q) const { encode_submit_payload(q, out); }
        void operator()(const CancelRequest& q) const { encode_cancel_payload(q, out); }
        void operator()(const AmendRequest& q) const { encode_amend_payload(q, out); }
        void operator()(const LegacyWalCommand& c) const { encode_legacy_command_payload(c, out); }
    };
    std::visit(Visitor{out}, command);
}

// Mirrors decode_event_payload field for field, so the kind and status codes sit in bytes 2 and 3,
// where decode reads them before the reader starts.
void encode_event_payload(const ExecutionEvent& e, std::vector<std::uint8_t>& out) {
    PayloadWriter w(out);
    w.u16(kEventPayloadVersion);
    w.u8(to_code(e.kind));
    w.u8(to_code(e.status));
    w.fixed(e.client_order_id);
    w.fixed(e.orig_client_order_id);
    w.fixed(e.venue_order_id);
    w.fixed(e.execution_id);
    w.fixed(e.account);
    w.fixed(e.route);
    w.symbol(e.symbol);
    w.i64(e.last_qty);
    w.i64(e.last_price);
    w.i64(e.cum_qty);
    w.i64(e.leaves_qty);
    w.i64(e.avg_price);
    w.u64(e.origin_ts_ns);
    w.u64(e.ts_ns);
    w.u8(to_code(e.reject_reason));
    w.fixed(e.text);
}

}  // namespace qx::exec
