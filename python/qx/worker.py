"""The worker-thread execution engine: the execution engine with the simulated venue, run by a
thread of its own. Commands are queued without blocking and executed in queue order; each
executed command yields one report, received in the same order."""

import contextlib
import threading
import time

from . import _native
from ._handle import ClosingHandle
from ._convert import Keep, fill
from .enums import CommandKind, as_enum
from .errors import check, error_for
from .execution import events_from, request_record, route_records
from .execution_records import AmendRequest, CancelRequest, CommandReport, OrderRequest

ffi = _native.ffi

# Events per command when the engine is created without capacities, and when
# event_capacity is given as 0.
_DEFAULT_EVENTS = 64
_ZERO_FIELD_EVENTS = 32
_STATUS_CAPACITY = 5


class WorkerExecutionEngine(ClosingHandle):
    """An execution engine run by a worker thread, started on creation.

    ``routes`` is one Route or a sequence of Routes. The capacities (commands queued, reports
    waiting, events one command may produce) default to the library's: 1024, 1024 and 64
    when none is given; a capacity given as 0 means 1024, 1024 and 32.

    Queuing methods (submit_order, amend_order, cancel_order, poll, stop) return the command
    id; any thread may call them at once. Reports are taken with try_recv_report (None when
    none is waiting) or recv_report (waiting up to a timeout). close() stops the worker and
    drops the reports not taken.
    """

    def __init__(self, routes, *, command_capacity=None, report_capacity=None,
                 event_capacity=None):
        lib = _native.lib()
        keep = Keep()
        array, count = route_records(routes, keep)
        config = ffi.NULL
        self._event_capacity = _DEFAULT_EVENTS
        if (command_capacity, report_capacity, event_capacity) != (None, None, None):
            config = ffi.new("qx_concurrent_engine_config_t*")
            fill(config, "command_capacity", command_capacity or 0)
            fill(config, "report_capacity", report_capacity or 0)
            fill(config, "event_capacity", event_capacity or 0)
            self._event_capacity = event_capacity or _ZERO_FIELD_EVENTS
        out = ffi.new("qx_concurrent_execution_engine_t**")
        check(lib.qx_execution_concurrent_engine_create_multi(array, count, config, out),
              "qx_execution_concurrent_engine_create_multi")
        self._ptr = out[0]
        self._busy = 0
        self._state = threading.Condition()
        self._recv_lock = threading.Lock()

    @contextlib.contextmanager
    def _using(self):
        # Calls run without a common lock (queuing is the library's concurrent path); close()
        # waits until no call is under way before it releases the engine.
        with self._state:
            if self._ptr is None:
                raise ValueError("the worker execution engine is closed")
            self._busy += 1
            ptr = self._ptr
        try:
            yield ptr
        finally:
            with self._state:
                self._busy -= 1
                self._state.notify_all()

    def close(self):
        """Stops the worker and releases the engine (reports not taken are dropped)."""
        with self._state:
            if self._ptr is None:
                return
            ptr, self._ptr = self._ptr, None
            self._state.wait_for(lambda: self._busy == 0)
        _native.lib().qx_execution_concurrent_engine_destroy(ptr)

    def _queue(self, name, *args):
        command_id = ffi.new("uint64_t*")
        with self._using() as ptr:
            check(getattr(_native.lib(), name)(ptr, *args, command_id), name)
        return command_id[0]

    def submit_order(self, request):
        """Queues an OrderRequest; returns the command id."""
        keep = Keep()
        record = request_record(request, OrderRequest, keep)
        return self._queue("qx_execution_concurrent_submit_order", record)

    def amend_order(self, request):
        """Queues an AmendRequest; returns the command id."""
        keep = Keep()
        record = request_record(request, AmendRequest, keep)
        return self._queue("qx_execution_concurrent_amend_order", record)

    def cancel_order(self, request):
        """Queues a CancelRequest; returns the command id."""
        keep = Keep()
        record = request_record(request, CancelRequest, keep)
        return self._queue("qx_execution_concurrent_cancel_order", record)

    def poll(self):
        """Queues a poll of the venue; returns the command id."""
        return self._queue("qx_execution_concurrent_poll")

    def stop(self):
        """Queues a stop (waiting while the command queue is full); returns its command id.
        Commands queued before it are still executed and reported."""
        return self._queue("qx_execution_concurrent_stop")

    def try_recv_report(self):
        """The oldest CommandReport, or None when none is waiting. Refused once the worker is
        gone and every report has been taken."""
        out = ffi.new("qx_execution_command_report_t*")
        events = ffi.new("qx_execution_event_t[]", self._event_capacity)
        count = ffi.new("uint32_t*", self._event_capacity)
        name = "qx_execution_concurrent_try_recv_report"
        with self._using() as ptr, self._recv_lock:
            status = _native.lib().qx_execution_concurrent_try_recv_report(ptr, out, events, count)
            # Command ids start at 1: an id of 0 means no report was taken.
            if status == _STATUS_CAPACITY and out.command_id == 0:
                return None
            if status:
                raise error_for(status, name)
        return CommandReport(command_id=out.command_id, kind=as_enum(CommandKind, out.kind),
                             status=out.status, events=events_from(events, count[0]))

    def recv_report(self, timeout=None):
        """The oldest CommandReport, waiting up to ``timeout`` seconds (None: without limit)
        for one; TimeoutError when none came."""
        deadline = None if timeout is None else time.monotonic() + timeout
        delay = 0.0002
        while True:
            report = self.try_recv_report()
            if report is not None:
                return report
            if deadline is not None and time.monotonic() >= deadline:
                raise TimeoutError("no command report within %s s" % timeout)
            time.sleep(delay)
            delay = min(delay * 2, 0.01)

    def __repr__(self):
        return "<qx.WorkerExecutionEngine %s>" % ("closed" if self.closed else "open")
