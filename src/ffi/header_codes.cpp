// The enumeration codes the public header names are the codes the library uses inside: checked
// here when the library is built, so the header and the library cannot drift apart.
#include "core/market_data.h"
#include "execution/worker_command.h"
#include "execution_core/order_enums.h"
#include "qx/qx.h"
#include "runtime/engine/market_data_persistence.h"
#include "runtime/engine/quality_flags.h"

namespace qx::ffi {
namespace {

// Turns any enumerator into its unsigned underlying value so that each assertion below compares
// the header's number with the library's own. It is constexpr so it can be used inside
// static_assert. Each group below is one assertion joined by &&, so a failed build names the group
// but not the pair that differs.
template <typename E>
constexpr unsigned code(E value) {
    return static_cast<unsigned>(value);
}

// The quality constants are compared as they stand, without code(), so they must already be
// integral values. If any pair differs, the build stops here instead of callers reading a wrong
// flag at run time.
static_assert(QX_QUALITY_STALE_FEED == kStaleFeed && QX_QUALITY_SEQUENCE_GAP == kSequenceGap &&
              QX_QUALITY_CLOCK_SKEW == kClockSkew &&
              QX_QUALITY_DEPTH_TRUNCATED == kDepthTruncated &&
              QX_QUALITY_OUT_OF_ORDER == kOutOfOrder &&
              QX_QUALITY_ADAPTER_DEGRADED == kAdapterDegraded);

// Market-data sides and book actions. Adding, removing or reordering an enumerator in Side or
// BookAction without changing the header breaks this assertion.
static_assert(QX_SIDE_BID == code(Side::Bid) && QX_SIDE_ASK == code(Side::Ask));
static_assert(QX_BOOK_UPSERT == code(BookAction::Upsert) &&
              QX_BOOK_DELETE == code(BookAction::Delete));

// The header's FAIL_CLOSED name pairs with the internal FailProcess. MEMORY_ONLY is the last code
// listed. qx_configure_market_data_wal rejects any value above QX_WAL_FAILURE_MEMORY_ONLY and then
// casts the number straight to MarketDataFailureAction, and that cast is only correct because of
// this assertion.
static_assert(QX_WAL_FAILURE_MARK_DEGRADED == code(MarketDataFailureAction::MarkDegraded) &&
              QX_WAL_FAILURE_STOP_MARKET_DATA == code(MarketDataFailureAction::StopMarketData) &&
              QX_WAL_FAILURE_STOP_TRADING == code(MarketDataFailureAction::StopTrading) &&
              QX_WAL_FAILURE_FAIL_CLOSED == code(MarketDataFailureAction::FailProcess) &&
              QX_WAL_FAILURE_MEMORY_ONLY == code(MarketDataFailureAction::MemoryOnly));

// Callback kinds (QX_CALLBACK_*) and signal parameter kinds (QX_SIGNAL_PARAMETER_*) have no
// numbering inside: the dispatcher and the parameter conversion switch on the header's names.

// Both logs' sync constants (QX_WAL_SYNC_*, QX_JOURNAL_SYNC_*) are numbered differently from
// the one internal vocabulary; ffi/support/sync_modes.h maps and pins each of them.

using exec::ExecutionType;
using exec::OrderStatus;
using exec::RiskRejectReason;

// Order sides. Like every group from here on, these use the exec enumerations, so an exec enum and
// its QX_ macros must change together.
static_assert(QX_ORDER_SIDE_BUY == code(exec::OrderSide::Buy) &&
              QX_ORDER_SIDE_SELL == code(exec::OrderSide::Sell));
// Order types. A new internal order type needs a header code before it can be named here.
static_assert(QX_ORDER_TYPE_MARKET == code(exec::OrderType::Market) &&
              QX_ORDER_TYPE_LIMIT == code(exec::OrderType::Limit) &&
              QX_ORDER_TYPE_STOP == code(exec::OrderType::Stop) &&
              QX_ORDER_TYPE_STOP_LIMIT == code(exec::OrderType::StopLimit));
// Time-in-force codes, one for each of the five enumerators checked.
static_assert(QX_TIF_DAY == code(exec::TimeInForce::Day) &&
              QX_TIF_GTC == code(exec::TimeInForce::Gtc) &&
              QX_TIF_IOC == code(exec::TimeInForce::Ioc) &&
              QX_TIF_FOK == code(exec::TimeInForce::Fok) &&
              QX_TIF_GTD == code(exec::TimeInForce::Gtd));
// Order status codes, including the Restated and Unknown states. Any enumerator inserted before
// one of these shifts its number and fails the build.
static_assert(QX_ORDER_STATUS_PENDING_NEW == code(OrderStatus::PendingNew) &&
              QX_ORDER_STATUS_NEW == code(OrderStatus::New) &&
              QX_ORDER_STATUS_PARTIALLY_FILLED == code(OrderStatus::PartiallyFilled) &&
              QX_ORDER_STATUS_FILLED == code(OrderStatus::Filled) &&
              QX_ORDER_STATUS_PENDING_CANCEL == code(OrderStatus::PendingCancel) &&
              QX_ORDER_STATUS_CANCELED == code(OrderStatus::Canceled) &&
              QX_ORDER_STATUS_PENDING_REPLACE == code(OrderStatus::PendingReplace) &&
              QX_ORDER_STATUS_REPLACED == code(OrderStatus::Replaced) &&
              QX_ORDER_STATUS_REJECTED == code(OrderStatus::Rejected) &&
              QX_ORDER_STATUS_EXPIRED == code(OrderStatus::Expired) &&
              QX_ORDER_STATUS_RESTATED == code(OrderStatus::Restated) &&
              QX_ORDER_STATUS_UNKNOWN == code(OrderStatus::Unknown));
// Execution report types, from New through Informational. Each header code must equal the internal
// value one for one.
static_assert(QX_EXEC_NEW == code(ExecutionType::New) &&
              QX_EXEC_REJECTED == code(ExecutionType::Rejected) &&
              QX_EXEC_TRADE == code(ExecutionType::Trade) &&
              QX_EXEC_PENDING_CANCEL == code(ExecutionType::PendingCancel) &&
              QX_EXEC_CANCELED == code(ExecutionType::Canceled) &&
              QX_EXEC_CANCEL_REJECTED == code(ExecutionType::CancelRejected) &&
              QX_EXEC_PENDING_REPLACE == code(ExecutionType::PendingReplace) &&
              QX_EXEC_REPLACED == code(ExecutionType::Replaced) &&
              QX_EXEC_REPLACE_REJECTED == code(ExecutionType::ReplaceRejected) &&
              QX_EXEC_EXPIRED == code(ExecutionType::Expired) &&
              QX_EXEC_RESTATEMENT == code(ExecutionType::Restatement) &&
              QX_EXEC_STATUS_REPORT == code(ExecutionType::StatusReport) &&
              QX_EXEC_INFORMATIONAL == code(ExecutionType::Informational));
// Risk reject reasons. None is paired with QX_REJECT_NONE, so a zero-valued or "no reject" code on
// one side must match the other.
static_assert(QX_REJECT_NONE == code(RiskRejectReason::None) &&
              QX_REJECT_KILL_SWITCH == code(RiskRejectReason::KillSwitch) &&
              QX_REJECT_ACCOUNT_DISABLED == code(RiskRejectReason::AccountDisabled) &&
              QX_REJECT_ROUTE_DISABLED == code(RiskRejectReason::RouteDisabled) &&
              QX_REJECT_SYMBOL_DISABLED == code(RiskRejectReason::SymbolDisabled) &&
              QX_REJECT_MAX_ORDER_QTY == code(RiskRejectReason::MaxOrderQty) &&
              QX_REJECT_MAX_ORDER_NOTIONAL == code(RiskRejectReason::MaxOrderNotional) &&
              QX_REJECT_MAX_OPEN_ORDERS == code(RiskRejectReason::MaxOpenOrders) &&
              QX_REJECT_MAX_OPEN_NOTIONAL == code(RiskRejectReason::MaxOpenNotional) &&
              QX_REJECT_PRICE_BAND == code(RiskRejectReason::PriceBand) &&
              QX_REJECT_DUPLICATE_CLIENT_ORDER_ID ==
                  code(RiskRejectReason::DuplicateClientOrderId) &&
              QX_REJECT_UNSUPPORTED_ORDER_TYPE == code(RiskRejectReason::UnsupportedOrderType) &&
              QX_REJECT_UNSUPPORTED_TIME_IN_FORCE ==
                  code(RiskRejectReason::UnsupportedTimeInForce));

// A command report's kind is the worker's command kind plus one.
static_assert(QX_COMMAND_SUBMIT == code(exec::WorkerCommandKind::Submit) + 1 &&
              QX_COMMAND_CANCEL == code(exec::WorkerCommandKind::Cancel) + 1 &&
              QX_COMMAND_AMEND == code(exec::WorkerCommandKind::Amend) + 1 &&
              QX_COMMAND_POLL == code(exec::WorkerCommandKind::Poll) + 1 &&
              QX_COMMAND_STOP == code(exec::WorkerCommandKind::Stop) + 1);

}  // namespace
}  // namespace qx::ffi
