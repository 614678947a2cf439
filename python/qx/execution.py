"""The execution engine: an order manager with per-route risk limits, the simulated venue and
a journal in memory or in a log directory."""

import threading

from . import _native
from ._handle import ClosingHandle
from ._convert import Keep, from_record, to_record
from .enums import ExecKind, OrderStatus, RejectReason
from .errors import check, error_for
from .execution_records import (AmendRequest, CancelRequest, ExecutionEvent, ExecutionHealth,
                                ExecutionMetrics, JournalConfig, OrderRequest, OrderState, Route)

ffi = _native.ffi

# The most events one call produces (the library's bound).
MAX_EVENTS_PER_CALL = 32

_EVENT_ENUMS = {"kind": ExecKind, "status": OrderStatus, "reject_reason": RejectReason}


def route_records(routes, keep):
    """A C array of route records from one Route or a sequence of them."""
    if isinstance(routes, Route):
        routes = [routes]
    routes = list(routes)
    if not routes:
        raise ValueError("at least one route is needed")
    array = keep.keep(ffi.new("qx_route_config_t[]", len(routes)))
    for i, route in enumerate(routes):
        if not isinstance(route, Route):
            raise TypeError("routes must be Route records, got %s" % type(route).__name__)
        array[i] = to_record(route, "qx_route_config_t", keep)[0]
    return array, len(routes)


def require(value, cls, name):
    """Raises TypeError unless ``value`` is a ``cls`` record."""
    if not isinstance(value, cls):
        raise TypeError("%s must be a %s, got %s" % (name, cls.__name__, type(value).__name__))


# The C record of each request and its fields that may be absent.
_REQUEST_RECORDS = {
    OrderRequest: ("qx_order_request_t", ("tag",)),
    AmendRequest: ("qx_amend_request_t", ("venue_order_id",)),
    CancelRequest: ("qx_cancel_request_t", ("venue_order_id",)),
}


def request_record(request, cls, keep):
    """The C record of ``request``, which must be a ``cls`` (OrderRequest, AmendRequest or
    CancelRequest); ``keep`` holds its texts until the call is made."""
    require(request, cls, "request")
    ctype, optional = _REQUEST_RECORDS[cls]
    return to_record(request, ctype, keep, optional=optional)


def events_from(array, count):
    return [from_record(ExecutionEvent, array[i], _EVENT_ENUMS) for i in range(count)]


class ExecutionEngine(ClosingHandle):
    """An execution engine over one or more routes, created stopped.

    ``routes`` is one Route or a sequence of Routes. With ``journal`` (a JournalConfig) every
    command and event is journaled to a log directory before the call that produced it
    returns; ``qx.recovery_report`` rebuilds the orders from it.

    Submit, amend, cancel and poll return the events the call produced. A failing call raises
    the exception of its status carrying the events it still delivered in ``.events`` (a risk
    rejection's Rejected event, for instance). A context manager; calls take the engine's
    lock, so one engine may be shared between threads.
    """

    def __init__(self, routes, journal=None):
        lib = _native.lib()
        keep = Keep()
        array, count = route_records(routes, keep)
        out = ffi.new("qx_execution_engine_t**")
        if journal is not None:
            if not isinstance(journal, JournalConfig):
                raise TypeError("journal must be a JournalConfig")
            record = to_record(journal, "qx_execution_journal_config_t", keep)
            check(lib.qx_execution_engine_create_journaled(array, count, record, out),
                  "qx_execution_engine_create_journaled")
        elif count == 1 and isinstance(routes, Route):
            check(lib.qx_execution_engine_create(array, out), "qx_execution_engine_create")
        else:
            check(lib.qx_execution_engine_create_multi(array, count, out),
                  "qx_execution_engine_create_multi")
        self._ptr = out[0]
        self._lock = threading.RLock()

    def _handle(self):
        if self._ptr is None:
            raise ValueError("the execution engine is closed")
        return self._ptr

    def close(self):
        """Releases the engine; a no-op when already closed."""
        with self._lock:
            if self._ptr is not None:
                ptr, self._ptr = self._ptr, None
                _native.lib().qx_execution_engine_destroy(ptr)

    def _simple(self, name):
        with self._lock:
            check(getattr(_native.lib(), name)(self._handle()), name)

    def start(self):
        """Connects the simulated venue (each call counts one more connect)."""
        self._simple("qx_execution_engine_start")

    def stop(self):
        """Changes nothing in the library (a started engine stays started)."""
        self._simple("qx_execution_engine_stop")

    def sync_journal(self):
        """Makes every record journaled so far durable (Refused without a log directory)."""
        self._simple("qx_execution_engine_sync_journal")

    def close_journal(self):
        """Closes the log directory with its policy's final sync and releases its lock; raises
        Undeliverable when that sync fails (Refused without a log directory). Closing again
        does nothing; afterwards every call that would journal raises Undeliverable. close()
        closes the journal too, but cannot report a failed sync."""
        self._simple("qx_execution_engine_close_journal")

    def _with_events(self, name, *args):
        events = ffi.new("qx_execution_event_t[]", MAX_EVENTS_PER_CALL)
        count = ffi.new("uint32_t*", MAX_EVENTS_PER_CALL)
        with self._lock:
            status = getattr(_native.lib(), name)(self._handle(), *args, events, count)
            # Above the capacity the library wrote nothing and the events are lost.
            n = count[0]
            delivered = events_from(events, n) if n <= MAX_EVENTS_PER_CALL else []
            if status:
                raise error_for(status, name, delivered)
        return delivered

    def submit_order(self, request):
        """Submits an OrderRequest; returns its events (New and Trade from the simulated
        venue)."""
        keep = Keep()
        record = request_record(request, OrderRequest, keep)
        return self._with_events("qx_execution_submit_order", record)

    def amend_order(self, request):
        """Amends (cancel/replace) an order with an AmendRequest; returns its events."""
        keep = Keep()
        record = request_record(request, AmendRequest, keep)
        return self._with_events("qx_execution_amend_order", record)

    def cancel_order(self, request):
        """Cancels an order with a CancelRequest; returns its events."""
        keep = Keep()
        record = request_record(request, CancelRequest, keep)
        return self._with_events("qx_execution_cancel_order", record)

    def poll(self):
        """Applies and returns the events the venue produced on its own."""
        return self._with_events("qx_execution_poll")

    def order_state(self, client_order_id):
        """The OrderState held under ``client_order_id`` (Refused when there is none)."""
        keep = Keep()
        out = ffi.new("qx_order_state_t*")
        with self._lock:
            check(_native.lib().qx_execution_get_order_state(
                self._handle(), keep.text(client_order_id, "client_order_id"), out),
                "qx_execution_get_order_state")
        return from_record(OrderState, out, {"status": OrderStatus})

    def health(self):
        """The venue adapter's ExecutionHealth."""
        out = ffi.new("qx_execution_health_t*")
        with self._lock:
            check(_native.lib().qx_execution_health(self._handle(), out), "qx_execution_health")
        return from_record(ExecutionHealth, out, flags=("connected", "degraded"))

    def metrics(self):
        """The engine's ExecutionMetrics."""
        out = ffi.new("qx_execution_metrics_t*")
        with self._lock:
            check(_native.lib().qx_execution_metrics(self._handle(), out),
                  "qx_execution_metrics")
        return from_record(ExecutionMetrics, out)

    def __repr__(self):
        return "<qx.ExecutionEngine %s>" % ("closed" if self.closed else "open")
