// The payloads inside the order manager's log records.
//
// Command records (kinds 1, 2, 3) hold: version u16 (1 legacy, 2 full), command kind u8
// (1 Submit, 2 Cancel, 3 Amend), one reserved byte, then the body. A version 1 body is the
// client order id (FixedAscii 40) and ts_ns (u64), 53 bytes in all; it names the command but
// cannot be replayed. A version 2 body is the whole request: Submit 238 bytes, Cancel 259,
// Amend 275. Readers take the command kind from the payload, not from the record kind, and
// check the kind before the version.
//
// Event records (kinds 4, 5, 6) hold an ExecutionEvent, 486 bytes: version u16 (1), kind u8,
// status u8, then the identifiers, symbol, quantities, prices, times, reject reason and text.
// Readers check the version before the kind. Records of kinds 7, 8 and 9 are not decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "execution/execution_journal.h"
#include "execution_core/order_records.h"
#include "execution_core/wal_record_view.h"
#include "execution_log/log_error.h"

namespace qx::exec {

inline constexpr std::uint16_t kLegacyCommandPayloadVersion = 1;
inline constexpr std::uint16_t kFullCommandPayloadVersion = 2;
inline constexpr std::uint16_t kEventPayloadVersion = 1;

inline constexpr std::size_t kLegacyCommandPayloadLen = 53;
inline constexpr std::size_t kSubmitPayloadLen = 238;
inline constexpr std::size_t kCancelPayloadLen = 259;
inline constexpr std::size_t kAmendPayloadLen = 275;
inline constexpr std::size_t kEventPayloadLen = 486;

// A version 1 command: which command it was, for which order, when.
struct LegacyWalCommand {
    JournalCommandKind kind = JournalCommandKind::Submit;
    ClientOrderId client_order_id;
    std::uint64_t ts_ns = 0;

    friend bool operator==(const LegacyWalCommand&, const LegacyWalCommand&) = default;
};

using WalCommand = std::variant<OrderRequest, CancelRequest, AmendRequest, LegacyWalCommand>;

// A record of kind 7, 8 or 9, whose payload is not decoded.
struct OtherWalPayload {
    friend bool operator==(const OtherWalPayload&, const OtherWalPayload&) = default;
};

using WalPayload = std::variant<WalCommand, ExecutionEvent, OtherWalPayload>;

// The command kind's name as messages print it: "Submit", "Cancel", "Amend".
const char* journal_command_kind_name(JournalCommandKind kind) noexcept;

// Code to enumeration, each with its message: "invalid order side", "invalid order type",
// "invalid time in force", "invalid order status", "invalid risk reason".
LogResult<OrderSide> order_side_from_u8(std::uint8_t code);
LogResult<OrderType> order_type_from_u8(std::uint8_t code);
LogResult<TimeInForce> time_in_force_from_u8(std::uint8_t code);
LogResult<OrderStatus> order_status_from_u8(std::uint8_t code);
LogResult<RiskRejectReason> risk_reason_from_u8(std::uint8_t code);

LogResult<WalCommand> decode_wal_command(std::span<const std::uint8_t> payload);
LogResult<ExecutionEvent> decode_event_payload(std::span<const std::uint8_t> payload);

// Checks that a payload decodes according to the record kind it is written or read under:
// kinds 1 to 3 as a command, 4 to 6 as an event; any payload passes under other kinds. The log
// writer's callers pass it as the writer's record check, so that a record the segment scan
// would refuse never reaches the log.
LogResult<void> check_record_payload(std::uint16_t kind, std::span<const std::uint8_t> payload);
// check_record_payload of a decoded record (used by the segment scan).
LogResult<void> decode_wal_payload(const WalRecordView& record);
// The record's payload by its kind: commands and events decoded, kinds 7 to 9 as Other.
LogResult<WalPayload> decode_recovery_wal_payload(const WalRecordView& record);

// The canonical encodings, appended to `out` (every padding byte zero, reserved byte zero).
void encode_submit_payload(const OrderRequest& request, std::vector<std::uint8_t>& out);
void encode_cancel_payload(const CancelRequest& request, std::vector<std::uint8_t>& out);
void encode_amend_payload(const AmendRequest& request, std::vector<std::uint8_t>& out);
void encode_legacy_command_payload(const LegacyWalCommand& command, std::vector<std::uint8_t>& out);
void encode_wal_command(const WalCommand& command, std::vector<std::uint8_t>& out);
void encode_event_payload(const ExecutionEvent& event, std::vector<std::uint8_t>& out);

}  // namespace qx::exec
