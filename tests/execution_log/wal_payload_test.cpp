/*
 * Tests the fixed-length WAL payload codec for order commands and execution events. Each command
 * variant and a fully populated event must survive encode then decode at its exact constant size.
 * Malformed byte strings must fail with one specific message, and because only the first failing
 * check is reported, the error tables also fix the order in which the decoders check a payload.
 * The last test drives the record-level decoders, where the header kind chooses whether a payload
 * is read as a command, read as an event or left unread.
 */
#include "execution_log/wal_payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../execution/execution_test_support.h"

namespace qx::exec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts from a limit order and overrides the tag, order type, time in force, stop price and both
// timestamps with distinct non-default values, so a field the codec drops or swaps shows up as a
// round-trip mismatch; the submit error table patches bytes of this encoding at fixed offsets.
OrderRequest full_submit() {
    OrderRequest q = qx_test::limit_order("ord-1", 25, 101);
    q.tag = qx_test::id<32>("tag-7");
    q.order_type = OrderType::StopLimit;
    q.time_in_force = TimeInForce::Gtd;
    q.stop_price = 99;
    q.origin_ts_ns = 11;
    q.ts_ns = 12;
    return q;
}

// Sets the event fields to distinct values, including a negative last_qty of -3 so signed encoding
// is exercised; the event error table patches this encoding at offsets 2, 3, 356 and 357.
ExecutionEvent full_event() {
    ExecutionEvent e = qx_test::venue_event(ExecutionType::Informational, "ord-1");
    e.status = OrderStatus::Unknown;
    e.orig_client_order_id = qx_test::id<40>("ord-0");
    e.venue_order_id = qx_test::id<48>("V-1");
    e.execution_id = qx_test::id<48>("X-1");
    e.last_qty = -3;
    e.last_price = 1000;
    e.cum_qty = 7;
    e.leaves_qty = 8;
    e.avg_price = 999;
    e.origin_ts_ns = 5;
    e.ts_ns = 6;
    e.reject_reason = RiskRejectReason::UnsupportedTimeInForce;
    e.text = qx_test::id<128>("why not");
    return e;
}

// Runs an encoder callback against a fresh empty vector and returns what it appended, so each test
// can build a payload inline with a lambda.
template <typename F>
Bytes encoded(F encode) {
    Bytes out;
    encode(out);
    return out;
}

// Collapses a decode result to one string, "ok" on success or the error's log text, so each table
// row compares a single expected value.
std::string command_error(const Bytes& payload) {
    auto c = decode_wal_command(payload);
    return c ? std::string("ok") : log_message(c.error());
}

// Does the same for the event decoder.
std::string event_error(const Bytes& payload) {
    auto e = decode_event_payload(payload);
    return e ? std::string("ok") : log_message(e.error());
}

TEST(WalPayload, EveryCommandAndEventRoundTripsAtItsFixedLength) {
    const OrderRequest submit = full_submit();
    // Sets a venue order id and a timestamp on the cancel so that those fields also take part in
    // the round trip.
    CancelRequest cancel = qx_test::cancel_of("ord-1", "c-9");
    cancel.venue_order_id = qx_test::id<48>("V-1");
    cancel.ts_ns = 77;
    const AmendRequest amend = qx_test::amend_of("ord-1", "ord-2");
    // Holds one value for each command form the test covers, including the legacy one; lengths
    // below is indexed in parallel, so the two lists must stay in the same order.
    const std::vector<WalCommand> commands = {
        submit, cancel, amend,
        LegacyWalCommand{JournalCommandKind::Cancel, qx_test::id<40>("L-1"), 3}};
    const std::size_t lengths[] = {kSubmitPayloadLen, kCancelPayloadLen, kAmendPayloadLen,
                                   kLegacyCommandPayloadLen};
    // Each pass checks the encoded size, then that decoding succeeds, then equality; the index is
    // streamed so that a failure names the variant.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Bytes bytes = encoded([&](Bytes& out) { encode_wal_command(commands[i], out); });
        EXPECT_EQ(bytes.size(), lengths[i]) << i;
        auto back = decode_wal_command(bytes);
        // ASSERT ends the test before *back is read from a failed result.
        ASSERT_TRUE(back) << i << ": " << log_message(back.error());
        EXPECT_EQ(*back, commands[i]) << i;
    }
    const ExecutionEvent event = full_event();
    const Bytes bytes = encoded([&](Bytes& out) { encode_event_payload(event, out); });
    ASSERT_EQ(bytes.size(), kEventPayloadLen);
    auto back = decode_event_payload(bytes);
    ASSERT_TRUE(back) << log_message(back.error());
    EXPECT_EQ(*back, event);
}

TEST(WalPayload, CommandChecksRunKindFirstThenVersionThenFields) {
    // The baseline is a valid submit; with patches one byte and sized truncates or zero-extends
    // it, so each derived row differs from a decodable payload in one way only.
    const Bytes submit = encoded([](Bytes& out) { encode_submit_payload(full_submit(), out); });
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = submit;
        b[at] = value;
        return b;
    };
    auto sized = [&](std::size_t n) {
        Bytes b = submit;
        b.resize(n, 0);
        return b;
    };
    struct Case {
        const char* name;
        Bytes payload;
        std::string error;
    };
    // Read together, the rows fix the check order: fewer than three bytes is truncated; the kind
    // at byte 2 is judged before the version at byte 0 (version 7 with kind 4 or 9 still reports
    // the kind); the version comes before the length (a five-byte version-3 payload reports the
    // version, not truncation); then the exact length; then the enum bytes, with side at 194,
    // order type at 195 and time in force at 196. Bytes 3 and 197 are not validated, and a length
    // byte of 41 at offset 4 exceeds the field's capacity.
    const Case cases[] = {
        {"empty", {}, "truncated WAL payload"},
        {"two bytes", {2, 0}, "truncated WAL payload"},
        {"kind 4 whatever the version", {7, 0, 4, 0, 1}, "invalid WAL command kind"},
        {"kind 9 version 7", {7, 0, 9}, "invalid WAL command kind"},
        {"kind 0", {2, 0, 0, 0}, "invalid WAL command kind"},
        {"three bytes of a submit", {2, 0, 1}, "truncated WAL payload"},
        {"version 3", {3, 0, 1, 0, 0}, "unsupported WAL command payload version 3"},
        {"version 0", {0, 0, 2, 0, 0}, "unsupported WAL command payload version 0"},
        {"submit one byte long", sized(kSubmitPayloadLen + 1), "trailing WAL payload bytes"},
        {"submit one byte short", sized(kSubmitPayloadLen - 1), "truncated WAL payload"},
        {"side 0", with(194, 0), "invalid order side"},
        {"side 3", with(194, 3), "invalid order side"},
        {"order type 5", with(195, 5), "invalid order type"},
        {"time in force 6", with(196, 6), "invalid time in force"},
        {"reserved byte ignored", with(3, 0xEE), "ok"},
        {"reserved body byte ignored", with(197, 0xEE), "ok"},
        {"id length over capacity", with(4, 41), "WAL fixed field length exceeds capacity"},
        {"legacy submit", encoded([](Bytes& out) {
             // Built by the legacy encoder with kind Submit and an empty client order id, this
             // payload must decode. The next row relabels the submit baseline as kind 2 and gets
             // truncation, so the kind byte, not the payload's real size, decides the length
             // expected.
             encode_legacy_command_payload({JournalCommandKind::Submit, {}, 1}, out);
         }),
         "ok"},
        {"kind 2 body of a submit", with(2, 2), "truncated WAL payload"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_error(c.payload), c.error) << c.name;
    }
}

TEST(WalPayload, EventChecksRunVersionFirstThenKindStatusAndFields) {
    // The event baseline is patched the same way as the submit baseline above.
    const Bytes event = encoded([](Bytes& out) { encode_event_payload(full_event(), out); });
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = event;
        b[at] = value;
        return b;
    };
    auto sized = [&](std::size_t n) {
        Bytes b = event;
        b.resize(n, 0);
        return b;
    };
    struct Case {
        const char* name;
        Bytes payload;
        std::string error;
    };
    // Version at byte 0 is judged first (version 2 is reported even with the invalid kind 0), then
    // a kind byte must exist at 2 and lie in range (0 and 14 fail, 13 passes), then a status byte
    // must exist at 3. Status 0 and 13 are out of range, byte 356 holds the reject reason, and a
    // text length of 129 at byte 357 exceeds the text capacity.
    const Case cases[] = {
        {"one byte", {1}, "truncated WAL payload"},
        {"version 2 with kind 0", {2, 0, 0, 0}, "unsupported WAL payload version 2"},
        {"version only", {1, 0}, "truncated WAL payload"},
        {"kind 0", {1, 0, 0}, "invalid execution type"},
        {"kind 14", {1, 0, 14, 1}, "invalid execution type"},
        {"kind without status", {1, 0, 13}, "truncated WAL payload"},
        {"status 13", with(3, 13), "invalid order status"},
        {"status 0", with(3, 0), "invalid order status"},
        {"reject reason 13", with(356, 13), "invalid risk reason"},
        {"one byte long", sized(kEventPayloadLen + 1), "trailing WAL payload bytes"},
        {"one byte short", sized(kEventPayloadLen - 1), "truncated WAL payload"},
        {"text length over capacity", with(357, 129), "WAL fixed field length exceeds capacity"},
        {"kind 13 decodes", with(2, 13), "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(event_error(c.payload), c.error) << c.name;
    }
}

TEST(WalPayload, FixedTextIsReadByItsLengthAndMustBeAscii) {
    Bytes legacy = encoded([](Bytes& out) {
        encode_legacy_command_payload({JournalCommandKind::Amend, {}, 9}, out);
    });
    // The legacy Amend payload is the base; with_id overwrites its client order id field, which
    // begins with its length byte at offset 4.
    auto with_id = [&](std::vector<std::uint8_t> field) {
        Bytes b = legacy;
        std::copy(field.begin(), field.end(), b.begin() + 4);
        return b;
    };
    // Length 5 followed by non-zero padding: the text is the first five bytes.
    auto padded = decode_wal_command(with_id({5, 'a', 'b', 'c', 'd', 'e', 'X', 'Y', 0xFF}));
    ASSERT_TRUE(padded);
    // A legacy payload decodes to the LegacyWalCommand alternative, and the text is cut to the
    // stored length of 5.
    EXPECT_EQ(std::get<LegacyWalCommand>(*padded).client_order_id.text(), "abcde");
    // 0xC3 0xA9 is a valid two-byte UTF-8 sequence, so this reaches the ASCII rule, while the lone
    // 0x80 below fails UTF-8 validation first and reports it with its own message.
    EXPECT_EQ(command_error(with_id({2, 0xC3, 0xA9})), "identifier must be ASCII");
    EXPECT_EQ(command_error(with_id({2, 'a', 0x80})),
              "invalid utf-8 sequence of 1 bytes from index 1");
    // The whole field must be present before its length byte counts.
    EXPECT_EQ(command_error(Bytes{1, 0, 3, 0, 41, 'a'}), "truncated WAL payload");
}

TEST(WalPayload, RecordKindSelectsHowThePayloadIsRead) {
    const Bytes junk = {0xDE, 0xAD};
    const Bytes short_submit = {2, 0, 1};
    const Bytes event = encoded([](Bytes& out) { encode_event_payload(full_event(), out); });
    // Only the header kind and the payload are set on the view.
    auto record = [](std::uint16_t kind, const Bytes& payload) {
        WalRecordView v;
        v.header.kind = kind;
        v.payload = payload;
        return v;
    };
    // Kind 8 succeeds on two junk bytes, so the plain decoder does not parse payloads of that
    // kind, and the recovery decoder turns kind 9 with the same junk into OtherWalPayload.
    EXPECT_TRUE(decode_wal_payload(record(8, junk)));
    EXPECT_TRUE(
        std::holds_alternative<OtherWalPayload>(*decode_recovery_wal_payload(record(9, junk))));
    // A kind-1 record carrying a three-byte submit fails, and the payload error surfaces as a
    // JournalError.
    auto truncated = decode_wal_payload(record(1, short_submit));
    ASSERT_FALSE(truncated);
    EXPECT_EQ(log_message(truncated.error()), "truncated WAL payload");
    EXPECT_EQ(truncated.error().kind, ExecutionError::Kind::JournalError);
    // Commands in records of kinds 1 to 3 alike, events in 4 to 6 alike.
    EXPECT_FALSE(decode_wal_payload(record(3, event)));
    // The same event bytes decode to the same event under record kinds 4, 5 and 6.
    for (std::uint16_t kind : {4, 5, 6}) {
        auto decoded = decode_recovery_wal_payload(record(kind, event));
        ASSERT_TRUE(decoded) << kind;
        EXPECT_EQ(std::get<ExecutionEvent>(*decoded), full_event());
    }
}

}  // namespace
}  // namespace qx::exec
