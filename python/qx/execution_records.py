"""Records of the execution side as dataclasses, with the C field names."""

import dataclasses
from typing import Any, Optional

from .enums import JournalSync


@dataclasses.dataclass
class Route:
    """One route and its risk limits; limits <= 0 (max_open_orders 0) mean no limit."""
    route: str
    account: str
    venue: str
    symbol: str
    enabled: bool = True
    kill_switch: bool = False
    max_order_qty: int = 0
    max_order_notional: int = 0
    max_open_orders: int = 0
    max_open_notional: int = 0
    price_band: int = 0


@dataclasses.dataclass
class OrderRequest:
    """A new order. side an OrderSide, order_type an OrderType, time_in_force a TimeInForce;
    Limit orders need limit_price, Stop orders stop_price, StopLimit both."""
    client_order_id: str
    account: str
    route: str
    venue: str
    symbol: str
    side: int
    order_type: int
    time_in_force: int
    quantity: int
    limit_price: int = 0
    stop_price: int = 0
    tag: Optional[str] = None
    origin_ts_ns: int = 0
    ts_ns: int = 0


@dataclasses.dataclass
class AmendRequest:
    """Cancel/replace of the order orig_client_order_id; client_order_id is the identifier
    the order carries afterwards."""
    client_order_id: str
    orig_client_order_id: str
    account: str
    route: str
    venue: str
    symbol: str
    new_quantity: int
    new_price: int
    venue_order_id: Optional[str] = None
    ts_ns: int = 0


@dataclasses.dataclass
class CancelRequest:
    """Cancel of the order orig_client_order_id; client_order_id is the cancel's own."""
    client_order_id: str
    orig_client_order_id: str
    account: str
    route: str
    venue: str
    symbol: str
    venue_order_id: Optional[str] = None
    ts_ns: int = 0


@dataclasses.dataclass
class ExecutionEvent:
    """One execution event from the venue, or a local risk rejection."""
    kind: Any  # ExecKind
    status: Any  # OrderStatus
    client_order_id: str
    orig_client_order_id: str
    venue_order_id: str
    execution_id: str
    account: str
    route: str
    venue: str
    symbol: str
    last_qty: int
    last_price: int
    cum_qty: int
    leaves_qty: int
    avg_price: int
    origin_ts_ns: int
    ts_ns: int
    reject_reason: Any  # RejectReason
    text: str


@dataclasses.dataclass
class OrderState:
    """One order's state."""
    client_order_id: str
    venue_order_id: str
    account: str
    route: str
    venue: str
    symbol: str
    status: Any  # OrderStatus
    quantity: int
    filled_qty: int
    leaves_qty: int
    avg_price: int
    updated_ts_ns: int


@dataclasses.dataclass
class ExecutionHealth:
    """The venue adapter's health."""
    connected: bool
    degraded: bool
    connect_count: int


@dataclasses.dataclass
class ExecutionMetrics:
    """The engine's counters (each saturates at its maximum)."""
    orders_submitted: int
    cancels_sent: int
    amends_sent: int
    events_applied: int
    risk_rejects: int


@dataclasses.dataclass
class JournalConfig:
    """Where and how an execution engine journals: wal_root is created when missing and must
    not hold records; sync_every counts records per sync under JournalSync.EVERY_N;
    segment_target_bytes 0 means 64 MiB."""
    wal_root: str
    sync_policy: int = JournalSync.EVERY_RECORD
    sync_every: int = 1
    segment_target_bytes: int = 0


@dataclasses.dataclass
class CommandReport:
    """One command executed by the worker-thread engine: its id, kind (CommandKind), status
    (0 when it succeeded, else the status the execution engine would have returned) and the
    events it produced."""
    command_id: int
    kind: Any  # CommandKind
    status: int
    events: list

    @property
    def ok(self):
        return self.status == 0
