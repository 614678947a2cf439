"""The TWAP algorithm: slices one parent order into child orders released evenly over a time
window. It sends nothing itself: per slice the host plans, submits the proposed child, then
commits the plan (or discards it when the child was not sent) and reports the child's
executions."""

import dataclasses
import threading
from typing import Any, Optional

from . import _native
from ._handle import ClosingHandle
from ._convert import Keep, checked, from_record, to_record
from .enums import OrderSide, OrderType, TimeInForce
from .errors import check
from .execution import require
from .execution_records import OrderRequest

ffi = _native.ffi


@dataclasses.dataclass
class TwapParentOrder:
    """The parent order: released evenly over [start_ns, end_ns) in slices of
    slice_interval_ns, children of min_child_qty to max_child_qty."""
    parent_order_id: str
    account: str
    route: str
    venue: str
    symbol: str
    side: int
    order_type: int
    time_in_force: int
    quantity: int
    start_ns: int
    end_ns: int
    min_child_qty: int
    max_child_qty: int
    slice_interval_ns: int
    limit_price: int = 0
    stop_price: int = 0
    tag: Optional[str] = None


@dataclasses.dataclass
class TwapChildPlan:
    """A proposed child order; to_order_request() gives the request to submit."""
    slice_id: str
    parent_order_id: str
    client_order_id: str
    account: str
    route: str
    tag: str
    venue: str
    symbol: str
    side: Any  # OrderSide
    order_type: Any  # OrderType
    time_in_force: Any  # TimeInForce
    quantity: int
    limit_price: int
    stop_price: int
    planned_at_ns: int
    ts_ns: int

    def to_order_request(self, origin_ts_ns=0):
        """The child as an OrderRequest."""
        return OrderRequest(
            client_order_id=self.client_order_id, account=self.account, route=self.route,
            venue=self.venue, symbol=self.symbol, side=self.side, order_type=self.order_type,
            time_in_force=self.time_in_force, quantity=self.quantity,
            limit_price=self.limit_price, stop_price=self.stop_price, tag=self.tag or None,
            origin_ts_ns=origin_ts_ns, ts_ns=self.ts_ns)


@dataclasses.dataclass
class TwapProgress:
    """The algorithm's account of released, filled and outstanding quantity."""
    total_qty: int
    released_qty: int
    filled_qty: int
    outstanding_qty: int
    rejected_children: int
    terminal_children: int
    has_pending: bool


_PLAN_ENUMS = {"side": OrderSide, "order_type": OrderType, "time_in_force": TimeInForce}


class Twap(ClosingHandle):
    """A TWAP algorithm over one TwapParentOrder (a context manager)."""

    def __init__(self, parent):
        require(parent, TwapParentOrder, "parent")
        keep = Keep()
        record = to_record(parent, "qx_twap_parent_order_t", keep, optional=("tag",))
        out = ffi.new("qx_twap_algo_t**")
        check(_native.lib().qx_execution_twap_algo_create(record, out),
              "qx_execution_twap_algo_create")
        self._ptr = out[0]
        self._lock = threading.Lock()

    def _handle(self):
        if self._ptr is None:
            raise ValueError("the TWAP algorithm is closed")
        return self._ptr

    def close(self):
        """Releases the algorithm; a no-op when already closed."""
        with self._lock:
            if self._ptr is not None:
                ptr, self._ptr = self._ptr, None
                _native.lib().qx_execution_twap_algo_destroy(ptr)

    def plan(self, now_ns, slice_id, client_order_id, ts_ns=0):
        """The child due at ``now_ns`` as a TwapChildPlan, now pending, or None when nothing is
        due. With a plan pending, the same identifiers return it again and others are
        Refused."""
        keep = Keep()
        args = (checked("uint64_t", now_ns, "now_ns"), keep.text(slice_id, "slice_id"),
                keep.text(client_order_id, "client_order_id"), checked("uint64_t", ts_ns, "ts_ns"))
        out = ffi.new("qx_twap_child_plan_t*")
        self._simple("qx_execution_twap_algo_plan", *args, out)
        if not out.has_plan:
            return None
        return from_record(TwapChildPlan, out, _PLAN_ENUMS, skip=("has_plan",))

    def commit_pending(self):
        """Counts the pending plan as released (Refused when none is pending or it would
        exceed the total)."""
        self._simple("qx_execution_twap_algo_commit_pending")

    def discard_pending(self):
        """Drops the pending plan (Refused when none is pending)."""
        self._simple("qx_execution_twap_algo_discard_pending")

    def progress(self):
        """The TwapProgress."""
        out = ffi.new("qx_twap_progress_t*")
        self._simple("qx_execution_twap_algo_progress", out)
        return from_record(TwapProgress, out, flags=("has_pending",))

    def record_execution(self, last_qty, leaves_qty, status):
        """Reports one execution of a child: its last quantity, leaves and OrderStatus."""
        self._simple("qx_execution_twap_algo_record_execution",
                     checked("int64_t", last_qty, "last_qty"),
                     checked("int64_t", leaves_qty, "leaves_qty"),
                     checked("uint32_t", status, "status"))

    def _simple(self, name, *args):
        with self._lock:
            check(getattr(_native.lib(), name)(self._handle(), *args), name)

    def __repr__(self):
        return "<qx.Twap %s>" % ("closed" if self.closed else "open")
